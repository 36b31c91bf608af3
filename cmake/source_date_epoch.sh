#!/bin/sh
# SPDX-License-Identifier: MIT
# The time every reproducible output is stamped with, in seconds since the
# epoch: $SOURCE_DATE_EPOCH when set (dpkg-buildpackage sets it from the
# changelog), else the time of debian/changelog's top entry, the release.
#   source_date_epoch.sh   (any argument is ignored: the script knows its tree)
set -eu
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    case "$SOURCE_DATE_EPOCH" in
        *[!0-9]*)
            echo "source_date_epoch.sh: SOURCE_DATE_EPOCH='$SOURCE_DATE_EPOCH' is not a number of seconds" >&2
            exit 1
            ;;
    esac
    echo "$SOURCE_DATE_EPOCH"
    exit 0
fi
changelog=$(dirname "$0")/../debian/changelog
# The entry's trailer: " -- Name <address>  Mon, 04 Jan 2027 11:00:00 +0000"
stamp=$(sed -n 's/^ -- .*>  \(.*\)$/\1/p' "$changelog" | head -n 1)
if [ -z "$stamp" ]; then
    echo "source_date_epoch.sh: $changelog has no \" -- name <address>  date\" line" >&2
    exit 1
fi
date -u -d "$stamp" +%s
