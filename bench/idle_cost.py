#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What qlevel costs while it just tracks, next to two other monitors.

Each program gets its own private Xvfb, so the X server's work is charged to
the client that caused it: qlevel without a theme, qlevel with the "nord"
theme (the card look), xosview -font fixed (Debian's lightest graphical system
monitor) and iostat -x 1 (sysstat's text tool; its server stays idle). After a
settle time for start-up, the client's and its server's CPU time (utime +
stime from /proc/<pid>/stat) are taken over the same idle stretch with no
input; the client's peak resident memory (VmHWM) is read at the end. Every
run repeats this; the report gives min / median / max over the runs of each
figure and of each ratio to xosview (ratios are taken within one run).

By default the four programs run at the same time (each with its server), so
on a busy machine they compete for CPU with each other and with anything
else: compare ratios rather than absolute times, or use --serial.

usage: bench/idle_cost.py [--seconds N] [--runs N] [--settle S] [--serial] [QLEVEL]
The binary defaults to $QLEVEL, then build/qlevel. Not run by CTest.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of a running process (all its threads), in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def programs(binary):
    return [
        ("qlevel flat", [binary]),
        ("qlevel --theme nord", [binary, "--theme", "nord"]),
        ("xosview -font fixed", ["xosview", "-font", "fixed"]),
        ("iostat -x 1", ["iostat", "-x", "1"]),
    ]


class Measured:
    """One program on its own X server, from start to its figures."""

    def __init__(self, label, cmd):
        self.label = label
        self.x = harness.Xvfb(width=1280, height=1024)
        self.proc = subprocess.Popen(cmd, env=self.x.env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def begin(self):
        self.check_alive()
        self.client0 = cpu_seconds(self.proc.pid)
        self.server0 = cpu_seconds(self.x.proc.pid)

    def end(self):
        self.check_alive()
        self.client = cpu_seconds(self.proc.pid) - self.client0
        self.server = cpu_seconds(self.x.proc.pid) - self.server0
        self.rss = peak_rss_mib(self.proc.pid)
        harness.stop_process(self.proc)
        self.x.stop()
        return {"client": self.client, "server": self.server,
                "sum": self.client + self.server, "rss": self.rss}

    def check_alive(self):
        if self.proc.poll() is not None:
            self.x.stop()
            raise SystemExit("%s ended early (status %s)" % (self.label, self.proc.returncode))


def measure(group, seconds, settle):
    started = [Measured(label, cmd) for label, cmd in group]
    time.sleep(settle)
    for m in started:
        m.begin()
    time.sleep(seconds)
    return {m.label: m.end() for m in started}


def one_run(binary, seconds, settle, serial):
    group = programs(binary)
    if not serial:
        return measure(group, seconds, settle)
    result = {}
    for entry in group:
        result.update(measure([entry], seconds, settle))
    return result


def spread(values):
    return "%7.3f %7.3f %7.3f" % (min(values), statistics.median(values), max(values))


def report(runs, seconds, serial):
    labels = list(runs[0].keys())
    print("Idle cost over %.0f s, %d runs, each program on its own Xvfb (%s)"
          % (seconds, len(runs), "one at a time" if serial else "all four at once"))
    print("figures are min / median / max over the runs")
    for key, title in (("client", "client CPU s"), ("server", "its X server CPU s"),
                       ("sum", "client + server CPU s"), ("rss", "client peak RSS MiB")):
        print("\n%s" % title)
        for label in labels:
            print("  %-22s %s" % (label, spread([r[label][key] for r in runs])))
    base = "xosview -font fixed"
    print("\nratio to xosview (within each run)")
    for label in labels:
        if label == base:
            continue
        cpu = [r[label]["sum"] / r[base]["sum"] if r[base]["sum"] > 0 else float("inf")
               for r in runs]
        rss = [r[label]["rss"] / r[base]["rss"] for r in runs]
        print("  %-22s CPU (client + server) %s   peak RSS %s" % (label, spread(cpu),
                                                                   spread(rss)))
    flat, themed = "qlevel flat", "qlevel --theme nord"
    ratio = [r[themed]["sum"] / r[flat]["sum"] if r[flat]["sum"] > 0 else float("inf")
             for r in runs]
    print("  themed / flat          CPU (client + server) %s" % spread(ratio))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=60.0, help="idle stretch per run")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--settle", type=float, default=3.0, help="start-up time left out")
    ap.add_argument("--serial", action="store_true", help="one program at a time")
    ap.add_argument("binary", nargs="?", default=os.environ.get("QLEVEL") or
                    os.path.join(os.path.dirname(HERE), "build", "qlevel"))
    args = ap.parse_args()
    for tool in ("Xvfb", "xosview", "iostat"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is not installed" % tool)
    if not os.path.exists(args.binary):
        raise SystemExit("no qlevel binary at %s" % args.binary)
    runs = [one_run(args.binary, args.seconds, args.settle, args.serial)
            for _ in range(args.runs)]
    report(runs, args.seconds, args.serial)


if __name__ == "__main__":
    main()
