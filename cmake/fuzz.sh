#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every fuzz target of a build for the given seconds, all at once, each
# from its seed corpus plus what earlier runs found. A log per target in
# <build>/fuzz/<name>.log; fails when any target found a fault.
set -u
build=$1
seconds=${2:-600}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
pids=""
for bin in "$build"/fuzz/*_fuzz; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin" _fuzz)
    mkdir -p "$build/fuzz/$name-corpus"
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/$name-" "$build/fuzz/$name-corpus" \
        "$source_dir/tests/fuzz/corpus/$name" >"$build/fuzz/$name.log" 2>&1 &
    pids="$pids $!:$name"
done
[ -n "$pids" ] || { echo "no fuzz targets in $build/fuzz (is clang installed?)" >&2; exit 1; }
status=0
for entry in $pids; do
    pid=${entry%%:*}
    name=${entry#*:}
    if wait "$pid"; then result=ok; else result=FAILED; status=1; fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$name.log")
    took=$(sed -n 's/^stat::slowest_unit_time_sec: *//p' "$build/fuzz/$name.log")
    echo "fuzz.$name: $result, ${runs:-?} runs in ${seconds} s (slowest input ${took:-?} s; log $build/fuzz/$name.log)"
done
exit $status
