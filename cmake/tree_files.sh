#!/bin/sh
# SPDX-License-Identifier: MIT
# The files of the source tree ROOT, one a line, relative to it: git's list
# (tracked and untracked, less what .gitignore names) in a git work tree,
# else every file but .git. A CMake build tree (a folder holding
# CMakeCache.txt) is not source, whatever its name (build/, debhelper's
# obj-<triplet>/, ...): nothing below one is listed.
#   tree_files.sh ROOT
set -eu
cd "$1"

all_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -c core.quotePath=false ls-files --cached --others --exclude-standard
    else
        find . -path ./.git -prune -o -type f -print | sed 's|^\./||'
    fi
}

in_build_tree() {
    dir=$(dirname "$1")
    while [ "$dir" != "." ]; do
        [ -f "$dir/CMakeCache.txt" ] && return 0
        dir=$(dirname "$dir")
    done
    return 1
}

all_files | while IFS= read -r file; do
    [ -f "$file" ] || continue  # deleted, not yet committed
    in_build_tree "$file" || printf '%s\n' "$file"
done
