#!/bin/sh
# SPDX-License-Identifier: MIT
# The time every reproducible artefact is stamped with, in seconds since the
# epoch: $SOURCE_DATE_EPOCH when set, else the top debian/changelog entry's
# date, else the last commit's.
#   source_date_epoch.sh [SOURCE_DIR]
set -eu
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    exit 0
fi
root=${1:-$(dirname "$0")/..}
if [ -f "$root/debian/changelog" ]; then
    date=$(sed -n 's/^ -- .*>  //p' "$root/debian/changelog" | head -n 1)
    date -d "$date" +%s
    exit 0
fi
if epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
    echo "$epoch"
    exit 0
fi
echo "source_date_epoch: no SOURCE_DATE_EPOCH, debian/changelog or git history in $root" >&2
exit 1
