#!/bin/sh
# SPDX-License-Identifier: MIT
# Every source file names its licence on its first line (the second after a
# shebang). Lists the files without it and fails; with --fix, adds the line.
#   check_spdx.sh [--fix] [SOURCE_DIR]
set -eu
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
root=${1:-$(dirname "$0")/..}
cd "$root"
tag="SPDX-License-Identifier: MIT"

# The files of the tree: git's list when there is one, else every file.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard
    else
        find . \( -path ./.git -o -path "./build*" \) -prune -o -type f -print | sed 's|^\./||'
    fi
}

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
for file in $(list_files); do
    [ -f "$file" ] || continue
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
done
[ $missing -eq 0 ] || { echo "$missing source file(s) without a licence line" >&2; exit 1; }
