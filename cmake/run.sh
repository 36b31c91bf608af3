#!/bin/sh
# SPDX-License-Identifier: MIT
# Start qlevel on $DISPLAY; without a display, start a private Xvfb, let
# qlevel take a screenshot of its window and say where it went.
set -eu
bin=$1
if [ -n "${DISPLAY:-}" ]; then
    exec "$bin"
fi
shot="${TMPDIR:-/tmp}/qlevel-screenshot.png"
here=$(dirname "$0")
"$here/../tests/tools/with_xvfb.sh" "$bin" --screenshot "$shot"
echo "no display: started a private Xvfb; screenshot written to $shot"
