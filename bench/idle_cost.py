#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What qlevel costs while it just tracks, next to the other monitors.

Each program gets its own private Xvfb at 1280x1024x24, so the X server's work
is charged to the client that caused it: the floor client (bench/floor_client.c:
what any once-a-second monitor of this kind costs at least), qlevel without a
theme, qlevel with the "nord" theme (the card look), qlevel in render mode
immediate, xosview -font fixed (Debian's classic
graphical system monitor), conky with the disk I/O window of
bench/conky_diskio.conf, gkrellm with its default monitors, and iostat -x 1
(sysstat's text tool; its server stays idle). After a settle time for
start-up, the client's and its server's CPU time are taken over the same idle
stretch with no input, from /proc/<pid>/task/*/schedstat (nanoseconds on the
CPU, all threads; a thread that has already ended is not counted). Then, for
every program, the bytes of pixmaps its server holds (xrestop -b -m 1, the
X-Resource extension: all clients of that server but xrestop) and the client's
peak resident memory (VmHWM); last, each qlevel window is resized (default
2000x1500) and its server's pixmap bytes are read again once it has redrawn.

Every run repeats this; the report gives min / median / max over the runs of
each figure, of each ratio to the floor client and to xosview (taken within
one run) and of the share of the CPU that is the X server's. --base BINARY
adds the three qlevel programs of a second build to the same runs, so that a
change is measured before and after under the same load.

A history of 120 samples fills in two minutes; until then every sample
rescales the graph. --settle 125 measures the steady state.

By default the programs run at the same time (each with its server), so on a
busy machine they compete for CPU with each other and with anything else
alike: compare the ratios rather than absolute times. --serial measures one
program at a time; either way the order of the programs turns by one from
each run to the next, so none is always first or last.

usage: bench/idle_cost.py [--seconds N] [--runs N] [--settle S] [--serial]
                          [--resize WxH] [--floor FLOOR] [--base QLEVEL] [QLEVEL]
The binary defaults to $QLEVEL, then build/qlevel, so the same script
measures any build; the floor client to build/floor_client. Not run by CTest.
The peers are Debian packages: xosview, conky-std, gkrellm, sysstat (iostat),
xrestop and xdotool.
"""

import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402

BASE = "xosview -font fixed"
FLOOR = "floor client"
CONKY_CONFIG = os.path.join(HERE, "conky_diskio.conf")
MB = 1e6


def cpu_seconds(pid):
    """Time on the CPU of a running process, all its live threads, in seconds."""
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue  # the thread ended meanwhile
    return total / 1e9


def peak_rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def pixmap_bytes(x):
    """Pixmap bytes the server holds for all its clients but xrestop."""
    r = subprocess.run(["xrestop", "-b", "-m", "1"], env=x.env(), capture_output=True, text=True,
                       timeout=30)
    total, client = 0, ""
    for line in r.stdout.splitlines():
        if not line.startswith("\t"):
            client = line
        elif line.strip().startswith("pixmap bytes") and " xrestop " not in client:
            total += int(line.split(":")[1])
    return total


def qlevel_programs(binary, prefix="qlevel"):
    return [
        ("%s flat" % prefix, [binary]),
        ("%s --theme nord" % prefix, [binary, "--theme", "nord"]),
        ("%s immediate" % prefix, [binary, "--render-mode", "immediate"]),
    ]


def programs(binary, floor="floor_client", base=None):
    return [(FLOOR, [floor])] + qlevel_programs(binary) + (
        qlevel_programs(base, "base qlevel") if base else []) + [
        (BASE, ["xosview", "-font", "fixed"]),
        ("conky (disk I/O)", ["conky", "-c", CONKY_CONFIG]),
        ("gkrellm", ["gkrellm"]),
        ("iostat -x 1", ["iostat", "-x", "1"]),
    ]


class Measured:
    """One program on its own X server, from start to its figures. HOME is
    a fresh folder, so no one's saved settings change what is measured."""

    def __init__(self, label, cmd):
        self.label = label
        self.home = tempfile.mkdtemp(prefix="qlevel-bench-home-")
        self.x = harness.Xvfb(width=1280, height=1024, depth=24)
        self.proc = subprocess.Popen(cmd, env=self.x.env({"HOME": self.home}),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def begin(self):
        self.check_alive()
        self.client0 = cpu_seconds(self.proc.pid)
        self.server0 = cpu_seconds(self.x.proc.pid)

    def end(self):
        self.check_alive()
        client = cpu_seconds(self.proc.pid) - self.client0
        server = cpu_seconds(self.x.proc.pid) - self.server0
        return {"client": client, "server": server, "sum": client + server,
                "rss": peak_rss_mib(self.proc.pid), "pixmaps": pixmap_bytes(self.x) / MB}

    def resized_pixmaps(self, size):
        """Pixmap bytes after the window is resized and has redrawn (a sample
        redraws it within a second)."""
        window = str(harness.wait_window(self.x, harness.ended_with(self.proc)))
        subprocess.run(["xdotool", "windowsize", window, str(size[0]), str(size[1])],
                       env=self.x.env(), check=True)
        time.sleep(2.5)
        self.check_alive()
        return pixmap_bytes(self.x) / MB

    def stop(self):
        harness.stop_process(self.proc)
        self.x.stop()
        shutil.rmtree(self.home, True)

    def check_alive(self):
        if self.proc.poll() is not None:
            self.x.stop()
            raise SystemExit("%s ended early (status %s)" % (self.label, self.proc.returncode))


def measure(group, seconds, settle, resize):
    started = [Measured(label, cmd) for label, cmd in group]
    try:
        time.sleep(settle)
        for m in started:
            m.begin()
        time.sleep(seconds)
        result = {m.label: m.end() for m in started}
        for m in started:
            if "qlevel" in m.label:
                result[m.label]["resized"] = m.resized_pixmaps(resize)
        return result
    finally:
        for m in started:
            m.stop()


def one_run(index, args):
    binary, seconds, settle, serial, resize = (args.binary, args.seconds, args.settle,
                                               args.serial, args.resize)
    group = programs(binary, args.floor, args.base)
    turn = index % len(group)
    group = group[turn:] + group[:turn]
    if not serial:
        return measure(group, seconds, settle, resize)
    result = {}
    for entry in group:
        result.update(measure([entry], seconds, settle, resize))
    return result


def spread(values):
    return "%7.3f %7.3f %7.3f" % (min(values), statistics.median(values), max(values))


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def report(runs, seconds, serial, resize, base):
    labels = [label for label, _ in programs("qlevel", base=base)]
    print("Idle cost over %.0f s, %d runs, each program on its own Xvfb 1280x1024x24 (%s)"
          % (seconds, len(runs), "one at a time" if serial else "all at once"))
    print("figures are min / median / max over the runs")
    for key, title in (("client", "client CPU s"), ("server", "its X server CPU s"),
                       ("sum", "client + server CPU s"), ("rss", "client peak RSS MiB"),
                       ("pixmaps", "X server pixmaps MB (xrestop)")):
        print("\n%s" % title)
        for label in labels:
            print("  %-26s %s" % (label, spread([r[label][key] for r in runs])))
    print("\nX server pixmaps MB after a resize to %dx%d" % resize)
    for label in labels:
        if "resized" in runs[0][label]:
            print("  %-26s %s" % (label, spread([r[label]["resized"] for r in runs])))
    print("\nratio to the floor client and to xosview (within each run), and the X server's "
          "share of the CPU")
    for label in labels:
        floor = [ratio(r[label]["sum"], r[FLOOR]["sum"]) for r in runs]
        cpu = [ratio(r[label]["sum"], r[BASE]["sum"]) for r in runs]
        share = [ratio(r[label]["server"], r[label]["sum"]) for r in runs]
        rss = [ratio(r[label]["rss"], r[BASE]["rss"]) for r in runs]
        print("  %-26s floor %s   xosview %s   server share %s   peak RSS %s"
              % (label, spread(floor), spread(cpu), spread(share), spread(rss)))
    flat, themed = "qlevel flat", "qlevel --theme nord"
    print("  themed / flat          CPU %s"
          % spread([ratio(r[themed]["sum"], r[flat]["sum"]) for r in runs]))
    if base:
        for label, _ in qlevel_programs("qlevel"):
            before = label.replace("qlevel", "base qlevel", 1)
            print("  %-22s after / before CPU %s" % (label, spread(
                [ratio(r[label]["sum"], r[before]["sum"]) for r in runs])))


def window_size(text):
    m = re.fullmatch(r"(\d+)x(\d+)", text)
    if not m:
        raise argparse.ArgumentTypeError("expected WIDTHxHEIGHT, e.g. 2000x1500")
    return int(m.group(1)), int(m.group(2))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=60.0, help="idle stretch per run")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--settle", type=float, default=3.0, help="start-up time left out")
    ap.add_argument("--serial", action="store_true", help="one program at a time")
    ap.add_argument("--resize", type=window_size, default=(2000, 1500),
                    help="the qlevel windows' size for the second pixmap figure")
    ap.add_argument("--floor", default=os.path.join(os.path.dirname(HERE), "build",
                                                    "floor_client"),
                    help="the floor client's binary")
    ap.add_argument("--base", help="a second qlevel binary measured in the same runs")
    ap.add_argument("binary", nargs="?", default=os.environ.get("QLEVEL") or
                    os.path.join(os.path.dirname(HERE), "build", "qlevel"))
    args = ap.parse_args()
    for tool in ("Xvfb", "xosview", "conky", "gkrellm", "iostat", "xrestop", "xdotool"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is not installed" % tool)
    for path in [args.binary, args.floor] + ([args.base] if args.base else []):
        if not os.path.exists(path):
            raise SystemExit("no binary at %s" % path)
    runs = [one_run(i, args) for i in range(args.runs)]
    report(runs, args.seconds, args.serial, args.resize, args.base)


if __name__ == "__main__":
    main()
