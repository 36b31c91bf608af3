#!/bin/sh
# SPDX-License-Identifier: MIT
# Run a command against a private Xvfb: the server picks a free display number
# itself (-displayfd), and is stopped when the command ends, however it ends.
# Usage: with_xvfb.sh command [args...]
set -u
fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX") || exit 1
fifo="$fifo_dir/displayfd"
mkfifo "$fifo" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$fifo" >"$fifo_dir/log" 2>&1 &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
display=$(timeout 30 head -n 1 "$fifo")
if [ -z "$display" ]; then
    echo "with_xvfb: Xvfb did not start:" >&2
    cat "$fifo_dir/log" >&2
    exit 1
fi
DISPLAY=":$display" "$@"
status=$?
exit $status
