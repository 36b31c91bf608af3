#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file names its licence on its first line (the second after a
# shebang). Lists the files without it and fails; with --fix, adds the line.
#   check_spdx.sh [--fix] [SOURCE_DIR]
# The files are those cmake/tree_files.sh lists: build trees, whatever their
# name, are left out.
set -eu
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$here/..}
cd "$root"
tag="SPDX-License-Identifier: MIT"

# The comment leader for a source file, or nothing for other files.
leader() {
    case "$1" in
        *.cpp|*.h|*.c) echo "//" ;;
        *.py|*.sh|*.cmake|*/CMakeLists.txt|CMakeLists.txt|Makefile|.ci/*) echo "#" ;;
        *) ;;
    esac
}

has_tag() {
    first=$(sed -n 1p "$1")
    case "$first" in
        "#!"*) line=$(sed -n 2p "$1") ;;
        *) line=$first ;;
    esac
    [ "$line" = "$2 $tag" ]
}

add_tag() {
    tmp=$(mktemp "$1.XXXXXX")
    case "$(sed -n 1p "$1")" in
        "#!"*) { sed -n 1p "$1"; echo "$2 $tag"; sed 1d "$1"; } >"$tmp" ;;
        *) { echo "$2 $tag"; cat "$1"; } >"$tmp" ;;
    esac
    chmod --reference="$1" "$tmp"
    mv "$tmp" "$1"
}

missing=0
files=$(mktemp)
trap 'rm -f "$files"' EXIT
sh "$here/tree_files.sh" . >"$files"
while IFS= read -r file; do
    lead=$(leader "$file")
    [ -n "$lead" ] || continue
    has_tag "$file" "$lead" && continue
    if [ $fix -eq 1 ]; then
        add_tag "$file" "$lead"
        echo "added: $file"
    else
        echo "no '$lead $tag' line: $file" >&2
        missing=$((missing + 1))
    fi
done <"$files"
[ $missing -eq 0 ] || { echo "$missing source file(s) without a licence line" >&2; exit 1; }
