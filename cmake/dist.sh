#!/bin/sh
# SPDX-License-Identifier: MIT
# The release tarball of the committed tree (HEAD): OUT_DIR/qlevel-VERSION.tar.gz,
# everything below qlevel-VERSION/, with the RPM spec qlevel.spec made from
# data/qlevel.spec.in at its top. The same commit gives the same bytes: git
# archive stamps every entry with the commit's time, gzip -n stores no name
# or time, and the spec's date is the release's (source_date_epoch.sh).
#   dist.sh VERSION OUT_DIR
set -eu
version=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
cd "$src"
if ! git rev-parse --verify -q HEAD >/dev/null; then
    echo "make dist: $src is not a git work tree with a commit" >&2
    exit 1
fi
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "make dist: uncommitted changes are not in the tarball (it is made from HEAD)" >&2
fi
epoch=$(sh "$here/source_date_epoch.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(LC_ALL=C date -u -d "@$epoch" '+%a %b %d %Y')/g" \
    data/qlevel.spec.in >"$scratch/qlevel.spec"
chmod 644 "$scratch/qlevel.spec"
mkdir -p "$out"
tarball=$out/qlevel-$version.tar.gz
git archive --format=tar --prefix="qlevel-$version/" --add-file="$scratch/qlevel.spec" HEAD |
    gzip -9n >"$tarball.tmp"
mv "$tarball.tmp" "$tarball"
echo "$tarball"
