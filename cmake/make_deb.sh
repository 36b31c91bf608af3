#!/bin/sh
# SPDX-License-Identifier: MIT
# make deb: the Debian package built by dpkg-buildpackage -us -uc -b from a
# copy of the source tree (what cmake/tree_files.sh lists) in a scratch
# folder, so that neither debhelper's files land in the tree nor its results
# in the tree's parent folder. The results (.deb, -dbgsym .deb, .buildinfo,
# .changes) are moved to OUT_DIR, where the .deb is
# OUT_DIR/qlevel_<version>_<arch>.deb.
# First the Build-Depends that are missing are installed (install_deps.sh).
# DEB_BUILD_OPTIONS passes through: nocheck builds and runs no test, and
# needs no package marked <!nocheck> in debian/control.
#   make_deb.sh OUT_DIR
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
case " ${DEB_BUILD_OPTIONS:-} " in
    *" nocheck "*)
        case " ${DEB_BUILD_PROFILES:-} " in
            *" nocheck "*) ;;
            *) export DEB_BUILD_PROFILES="${DEB_BUILD_PROFILES:+$DEB_BUILD_PROFILES }nocheck" ;;
        esac
        ;;
esac
sh "$here/install_deps.sh" --build-deps "$src"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qlevel-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/qlevel"
sh "$here/tree_files.sh" "$src" | (cd "$src" && tar -cf - --no-recursion -T -) |
    (cd "$work/qlevel" && tar -xf -)
(cd "$work/qlevel" && dpkg-buildpackage -us -uc -b)
for file in "$work"/qlevel*_*.deb "$work"/qlevel_*.buildinfo "$work"/qlevel_*.changes; do
    mv "$file" "$out/"
done
ls "$out"/qlevel*_*.deb
