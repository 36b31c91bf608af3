#!/bin/sh
# SPDX-License-Identifier: MIT
# make install / make uninstall for a configured build directory BUILD:
#   install_tree.sh install BUILD     cmake --install --strip, below $DESTDIR when set
#   install_tree.sh uninstall BUILD   remove what that install put there
# CMake's install_manifest.txt lists the installed files without DESTDIR, so
# the install also records, in BUILD/install_record.txt, the DESTDIR it went
# to (first line) and the directories it had to make (one a line). Uninstall
# refuses another DESTDIR than the recorded one (the manifest's paths would
# then name someone else's files), removes exactly the files the manifest
# lists, then those recorded directories that are empty: never a directory
# that was there before.
set -eu
command=$1
build=$2
manifest=$build/install_manifest.txt
record=$build/install_record.txt
destdir=${DESTDIR:-}
case "$destdir" in
    "" | /*) ;;
    *) destdir=$PWD/$destdir ;;  # as cmake --install would take it from here
esac

# The ancestors of each listed file below DESTDIR that do not exist yet.
missing_dirs() {
    while IFS= read -r file || [ -n "$file" ]; do
        dir=$(dirname "$destdir$file")
        while [ ! -d "$dir" ]; do
            echo "$dir"
            dir=$(dirname "$dir")
        done
    done <"$1" | sort -u
}

install_tree() {
    # A trial install into a scratch DESTDIR gives the manifest (the same
    # paths) before anything is written to the real one.
    probe=$build/install-probe
    rm -rf "$probe"
    DESTDIR=$probe cmake --install "$build" --strip >/dev/null
    rm -rf "$probe"
    made=$(missing_dirs "$manifest")
    # Installing again over an earlier install keeps what that one made.
    if [ -f "$record" ] && [ "$(head -n 1 "$record")" = "$destdir" ]; then
        earlier=$(tail -n +2 "$record")
        made=$(printf '%s\n%s\n' "$made" "$earlier" | sed '/^$/d' | sort -u)
    fi
    DESTDIR=$destdir cmake --install "$build" --strip
    printf '%s\n%s\n' "$destdir" "$made" | sed '2,${/^$/d}' >"$record"
}

uninstall_tree() {
    if [ ! -f "$manifest" ] || [ ! -f "$record" ]; then
        echo "make uninstall: nothing installed from $build (no install_manifest.txt)" >&2
        exit 1
    fi
    installed_to=$(head -n 1 "$record")
    if [ "$installed_to" != "$destdir" ]; then
        echo "make uninstall: $build was installed with DESTDIR='$installed_to'," \
            "not '$destdir'; nothing removed" >&2
        exit 1
    fi
    while IFS= read -r file || [ -n "$file" ]; do
        if [ -f "$destdir$file" ] || [ -L "$destdir$file" ]; then
            rm -f "$destdir$file"
            echo "-- Removed: $destdir$file"
        else
            echo "-- Not there: $destdir$file"
        fi
    done <"$manifest"
    # Deepest first: a directory sorts after its parent.
    tail -n +2 "$record" | sort -r | while IFS= read -r dir; do
        rmdir "$dir" 2>/dev/null || true
    done
    rm -f "$manifest" "$record"
}

case "$command" in
    install) install_tree ;;
    uninstall) uninstall_tree ;;
    *)
        echo "usage: $0 install|uninstall BUILD" >&2
        exit 2
        ;;
esac
