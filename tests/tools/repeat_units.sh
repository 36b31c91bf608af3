#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every unit test binary of a build N times, each run a separate process
# on its own private Xvfb, JOBS runs at a time, while busy loops keep every
# core loaded: a unit test that depends on how fast the machine is fails here.
#   tests/tools/repeat_units.sh BUILD_DIR [N=150] [JOBS=8]
# Prints one line per binary (runs passed of N) and exits 1 if any run failed.
set -eu
build=$(cd "$1" && pwd)
runs=${2:-150}
jobs=${3:-8}
here=$(cd "$(dirname "$0")" && pwd)
busy=""
i=0
while [ "$i" -lt "$(nproc)" ]; do
    sh -c 'while :; do :; done' &
    busy="$busy $!"
    i=$((i + 1))
done
trap 'kill $busy 2>/dev/null' EXIT INT TERM
failed=0
for bin in "$build"/*_test; do
    [ -x "$bin" ] || continue
    passed=$(seq "$runs" | xargs -P "$jobs" -I{} sh -c \
        '"$1/with_xvfb.sh" "$2" >/dev/null 2>&1 && echo ok' _ "$here" "$bin" | wc -l)
    echo "$(basename "$bin"): $passed of $runs runs passed"
    [ "$passed" -eq "$runs" ] || failed=1
done
exit $failed
