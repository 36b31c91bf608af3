#!/bin/sh
# SPDX-License-Identifier: MIT
# Start qlevel on $DISPLAY; without a display, start a private Xvfb, let
# qlevel take a screenshot of its window into a new file and say where it went.
set -eu
bin=$1
if [ -n "${DISPLAY:-}" ]; then
    exec "$bin"
fi
# A new folder from mktemp (mode 0700, only ours): the screenshot's path does
# not exist before, and nobody else can plant a symlink there.
dir=$(mktemp -d "${TMPDIR:-/tmp}/qlevel-run.XXXXXXXX")
shot="$dir/qlevel-screenshot.png"
here=$(dirname "$0")
# qlevel itself names the file it wrote ("screenshot written to ...").
echo "no display: starting a private Xvfb for a screenshot"
if ! "$here/../tests/tools/with_xvfb.sh" "$bin" --screenshot "$shot"; then
    rm -rf "$dir"
    echo "no display: the screenshot on a private Xvfb failed" >&2
    exit 1
fi
