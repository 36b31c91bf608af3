#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows release files from a built qlevel.exe, both stamped with the
# source date (cmake/source_date_epoch.sh), so the same commit gives the same
# bytes:
#   OUT_DIR/qlevel-VERSION-win64.zip        qlevel.exe, LICENSE.txt, README.txt
#   OUT_DIR/qlevel-VERSION-win64-setup.exe  the NSIS installer (qlevel.nsi)
# The texts get CRLF line ends, which every Windows editor shows right.
# Usage: make_package.sh SOURCE_ROOT QLEVEL_EXE OUT_DIR VERSION PUBLISHER
set -eu
src=$1
exe=$2
out=$3
version=$4
publisher=$5
here=$(dirname "$0")
# strip stamps the PE header with it; makensis writes no time at all once the
# script turns file times off (SetDateSave off).
SOURCE_DATE_EPOCH=$(sh "$src/cmake/source_date_epoch.sh" "$src")
export SOURCE_DATE_EPOCH
stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/qlevel.exe" "$exe"
sed -e 's/\r$//' -e 's/$/\r/' "$src/LICENSE" >"$stage/LICENSE.txt"
sed -e 's/\r$//' -e 's/$/\r/' "$src/README.md" >"$stage/README.txt"

name="qlevel-$version-win64"
python3 "$here/make_zip.py" "$out/$name.zip" "$SOURCE_DATE_EPOCH" \
    qlevel.exe="$stage/qlevel.exe" LICENSE.txt="$stage/LICENSE.txt" README.txt="$stage/README.txt"
makensis -V2 -NOCD -DVERSION="$version" -DPUBLISHER="$publisher" \
    -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" "$here/qlevel.nsi"
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
