#!/bin/sh
# SPDX-License-Identifier: MIT
# Cross-builds qlevel.exe as Release in BUILD_DIR and makes its zip and
# installer there (the windows_package target): what make windows runs, once
# its packages are installed. QLEVEL_WERROR=ON makes warnings errors.
# Usage: build_release.sh SOURCE_ROOT BUILD_DIR [JOBS]
set -eu
src=$(realpath "$1")
build=$2
jobs=${3:-4}
cmake -S "$src/backend" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQLEVEL_WERROR="${QLEVEL_WERROR:-OFF}"
cmake --build "$build" -j"$jobs" --target windows_package
