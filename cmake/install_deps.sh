#!/bin/sh
# SPDX-License-Identifier: MIT
# Install the Debian packages named in the given list files (one per line,
# '#' starts a comment) that are not installed yet. As root or through sudo it
# runs apt-get; otherwise it prints the exact apt-get line and fails.
set -eu
missing=""
for list in "$@"; do
    for pkg in $(sed -e 's/#.*//' "$list"); do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        case "$status" in
            *" installed") ;;
            *) case " $missing " in *" $pkg "*) ;; *) missing="$missing $pkg" ;; esac ;;
        esac
    done
done
[ -z "$missing" ] && exit 0
cmd="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo="sudo"
else
    echo "missing packages; install them with:" >&2
    echo "  sudo apt-get update && sudo $cmd" >&2
    exit 1
fi
echo "installing:$missing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive $cmd
