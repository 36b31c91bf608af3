#!/bin/sh
# SPDX-License-Identifier: MIT
# Cross-builds qlevel.exe as Release in BUILD_DIR and makes its zip and
# installer there (the windows_package target): what make windows runs, once
# its packages are installed. QLEVEL_WERROR=ON makes warnings errors;
# QLEVEL_VERSION is the version qlevel.exe reports: the top-level project's.
# Usage: build_release.sh SOURCE_ROOT BUILD_DIR [JOBS]
set -eu
# The host's flags (dpkg-buildflags, a packager's environment) are not the
# cross compiler's: -Wl,-z,relro alone breaks the MinGW link.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS OBJCFLAGS OBJCXXFLAGS FFLAGS FCFLAGS
src=$(realpath "$1")
build=$2
jobs=${3:-4}
cmake -S "$src/backend" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQLEVEL_WERROR="${QLEVEL_WERROR:-OFF}" \
    -DQLEVEL_VERSION="${QLEVEL_VERSION:?the version qlevel.exe reports}"
cmake --build "$build" -j"$jobs" --target windows_package
