#!/bin/sh
# SPDX-License-Identifier: MIT
# Configure and build the Windows side (backend/) with the MinGW toolchain.
# Usage: cross_build.sh SOURCE_ROOT BUILD_DIR [TARGET]
# Without TARGET the default targets (backend library, test executables and
# qlevel.exe) are built: the top-level build's win_build target runs that.
# portable_compile builds the portable code against our header.
# QLEVEL_WERROR=ON in the environment makes warnings errors, as in make test.
# QLEVEL_VERSION is the version qlevel.exe reports: the top-level project's.
set -eu
# The flags a package build exports (dpkg-buildflags) are for the host
# compiler: MinGW's linker rejects -z relro, and -fcf-protection and the
# like mean nothing for Windows. The cross build takes its own.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS RCFLAGS OBJCFLAGS OBJCXXFLAGS FFLAGS FCFLAGS
src=$1
build=$2
target=${3:-}
mkdir -p "$build"
cmake -S "$src/backend" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLEVEL_WERROR="${QLEVEL_WERROR:-OFF}" \
    -DQLEVEL_VERSION="${QLEVEL_VERSION:?the version qlevel.exe reports}" \
    >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
}
if [ -n "$target" ]; then
    exec cmake --build "$build" -j4 --target "$target"
fi
exec cmake --build "$build" -j4
