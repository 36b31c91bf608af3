#!/bin/sh
# SPDX-License-Identifier: MIT
# Install the Debian packages that are not installed yet:
#   install_deps.sh LIST...           those named in the list files (one per
#                                     line, '#' starts a comment)
#   install_deps.sh --build-deps DIR  the Build-Depends of DIR/debian/control
#                                     (for the profiles in DEB_BUILD_PROFILES)
# As root or through sudo it runs apt-get; otherwise it prints the exact
# apt-get line and fails. With QLEVEL_NO_INSTALL=1 (the tests set it: a test
# never installs packages) it names what is missing and fails.
set -eu

# The apt-get command that installs what is missing, or nothing.
missing_from_lists() {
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
    [ -z "$missing" ] || echo "apt-get install -y --no-install-recommends$missing"
}

missing_build_deps() {
    (cd "$1" && dpkg-checkbuilddeps >/dev/null 2>&1) && return 0
    profiles=""
    [ -z "${DEB_BUILD_PROFILES:-}" ] || profiles="-P $(echo "$DEB_BUILD_PROFILES" | tr ' ' ',')"
    echo "apt-get build-dep -y --no-install-recommends $profiles $(cd "$1" && pwd)"
}

if [ "${1:-}" = "--build-deps" ]; then
    cmd=$(missing_build_deps "$2")
else
    cmd=$(missing_from_lists "$@")
fi
[ -z "$cmd" ] && exit 0
if [ "${QLEVEL_NO_INSTALL:-}" = 1 ]; then
    echo "missing packages (QLEVEL_NO_INSTALL=1: nothing is installed): $cmd" >&2
    [ "$1" != "--build-deps" ] || (cd "$2" && dpkg-checkbuilddeps) >&2 || true
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo="sudo"
else
    echo "missing packages; install them with:" >&2
    echo "  sudo apt-get update && sudo $cmd" >&2
    exit 1
fi
echo "installing: $cmd"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive $cmd
