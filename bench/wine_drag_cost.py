#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a drag on the graph costs the Windows build under Wine, next to the
X build.

Each build gets an X server of its own (Xvfb, 1280x1024x24): the X build on
a private one per run; qlevel.exe on the Xvfb of a private Wine environment
(tests/win/wine_env.sh: its own prefix, wineserver and desktop), made once
for all runs. In each run, each build in turn shows the example data (which
ends live tracking, so no sample redraws the window), the graph is zoomed in
with the wheel, and then button 1 drags across the graph with XTest motion
at --rate events a second for --seconds, back and forth; the window's DAMAGE
reports say when it has settled (--quiet seconds without a change).

The CPU time is taken from the press to the settling: for the X build,
qlevel and its X server; for the Windows build, every process of the Wine
environment (qlevel.exe, wineserver, the desktop and the services) and its X
server. Each process's time is the sum over its threads of
/proc/<pid>/task/*/schedstat (a thread that ends meanwhile is not counted).
The report gives min / median / max of each figure over the runs, and the
ratio Wine / X of the medians and of each run.

usage: bench/wine_drag_cost.py [--seconds S] [--rate HZ] [--runs N] [--quiet Q]
                               [--theme NAME] [--qlevel BIN] [--exe QLEVEL_EXE]
                               [--window-tool EXE]
The builds default to build/qlevel, build/win/qlevel.exe and
build/win/window_tool.exe. Not run by CTest.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
from drag_settle import DRAG_LEFT, EXAMPLE_BUTTON, GRAPH_MIDDLE, Watcher, drag_positions  # noqa: E402
from idle_cost import cpu_seconds  # noqa: E402

WINE_ENV = os.path.join(ROOT, "tests", "win", "wine_env.sh")


class WineEnv:
    """A private Wine environment: its Xvfb, prefix and wineserver."""

    def __init__(self, window_tool):
        self.state = tempfile.mkdtemp(prefix="qlevel-wine-bench-")
        self.window_tool = window_tool
        r = subprocess.run(["sh", WINE_ENV, "start", self.state], capture_output=True, text=True)
        if r.returncode != 0:
            self.stop()
            raise SystemExit("wine_env.sh start failed:\n" + r.stdout + r.stderr)
        self.prefix = os.path.join(self.state, "prefix")
        with open(os.path.join(self.state, "display")) as f:
            self.display = f.read().strip()
        with open(os.path.join(self.state, "xvfb.pid")) as f:
            self.server_pid = int(f.read())

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def run(self, args, **kw):
        return subprocess.Popen(["sh", WINE_ENV, "run", self.state] + args, env=self.env(), **kw)

    def client_origin(self, timeout=30):
        """Screen position of qlevel's client area, once its window exists."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = subprocess.run(["sh", WINE_ENV, "run", self.state, self.window_tool, "origin"],
                               env=self.env(), capture_output=True, text=True, timeout=60)
            if r.returncode == 0:
                x, y = (int(v) for v in r.stdout.split())
                return x, y
            time.sleep(0.2)
        raise SystemExit("no qlevel window under Wine")

    def processes(self):
        """The processes of this prefix (the Xvfb inherits WINEPREFIX too, and
        is counted as the X server instead)."""
        mark = ("WINEPREFIX=" + self.prefix).encode()
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit() or int(name) == self.server_pid:
                continue
            try:
                with open("/proc/%s/environ" % name, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        pids.append(int(name))
            except OSError:
                continue
        return pids

    def stop(self):
        subprocess.run(["sh", WINE_ENV, "stop", self.state], capture_output=True)
        shutil.rmtree(self.state, True)


class CpuMeter:
    """CPU seconds since start() of groups of processes, each group named and
    given by a function that lists its process ids (the set may change)."""

    def __init__(self, groups):
        self.groups = groups
        self.base = {}

    def start(self):
        self.base = {pid: cpu_seconds(pid) for pids_of in self.groups.values() for pid in pids_of()}

    def seconds(self):
        return {name: sum(cpu_seconds(pid) - self.base.get(pid, 0.0) for pid in pids_of())
                for name, pids_of in self.groups.items()}


def window_by_name(display_env, timeout=30):
    """The qlevel window on a display that shows no other."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % harness.TITLE],
                           env=display_env, capture_output=True, text=True)
        if r.stdout.split():
            return int(r.stdout.split()[-1])
        time.sleep(0.1)
    raise SystemExit("no window titled %r" % harness.TITLE)


def drag(w, meter, seconds, rate, quiet):
    """Example data, zoom, then the drag; the meter's CPU seconds from the
    press until the window has been quiet for `quiet` seconds."""
    w.click(*EXAMPLE_BUTTON)
    for _ in range(3):
        w.click(*GRAPH_MIDDLE, number=4)
    w.last_damage_after(time.monotonic(), 1.0, 30)
    w.move(DRAG_LEFT, GRAPH_MIDDLE[1])
    w.button(1, True)
    meter.start()
    start = time.monotonic()
    count = int(seconds * rate)
    for i, px in enumerate(drag_positions(count)):
        due = start + i / rate
        while time.monotonic() < due:
            pass
        w.move(px, GRAPH_MIDDLE[1])
        w.drain()
    w.button(1, False)
    w.last_damage_after(time.monotonic(), quiet, 60)
    return meter.seconds()


def x_run(binary, theme, seconds, rate, quiet):
    args = [binary] + (["--theme", theme] if theme else [])
    with harness.Xvfb(width=1280, height=1024) as x:
        proc = subprocess.Popen(args, env=x.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            window = window_by_name(x.env())
            time.sleep(1.0)  # the first frame and the mapping's exposes
            w = Watcher(x.display, window)
            meter = CpuMeter({"qlevel": lambda: [proc.pid], "X server": lambda: [x.proc.pid]})
            cpu = drag(w, meter, seconds, rate, quiet)
            w.close()
            if proc.poll() is not None:
                raise SystemExit("qlevel ended during the drag (status %s)" % proc.returncode)
            return cpu
        finally:
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)


def wine_run(wine, exe, theme, seconds, rate, quiet):
    proc = wine.run([exe] + (["--theme", theme] if theme else []), stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    try:
        window = window_by_name(wine.env())
        origin = wine.client_origin()
        time.sleep(1.0)
        w = Watcher(wine.display, window)
        w.origin = origin  # Wine draws the frame inside its X window
        meter = CpuMeter({"qlevel.exe": lambda: [proc.pid],
                          "other Wine": lambda: [p for p in wine.processes() if p != proc.pid],
                          "X server": lambda: [wine.server_pid]})
        cpu = drag(w, meter, seconds, rate, quiet)
        w.close()
        if proc.poll() is not None:
            raise SystemExit("qlevel.exe ended during the drag (status %s)" % proc.returncode)
        return cpu
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)
        time.sleep(0.5)  # the window gone before the next run looks for one


def spread(values):
    return "%7.3f %7.3f %7.3f" % (min(values), statistics.median(values), max(values))


def report(label, runs):
    """The spread of each group's and of the sum's CPU seconds; the sums."""
    sums = [sum(run.values()) for run in runs]
    print("  %s: sum %s" % (label, spread(sums)))
    for name in runs[0]:
        print("    %-12s %s" % (name, spread([run[name] for run in runs])))
    return sums


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=3.0, help="length of the drag")
    ap.add_argument("--rate", type=float, default=500.0, help="motion events a second")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quiet", type=float, default=0.5,
                    help="seconds without damage that count as settled")
    ap.add_argument("--theme", help="a look (default: the flat one)")
    ap.add_argument("--qlevel", default=os.path.join(ROOT, "build", "qlevel"))
    ap.add_argument("--exe", default=os.path.join(ROOT, "build", "win", "qlevel.exe"))
    ap.add_argument("--window-tool",
                    default=os.path.join(ROOT, "build", "win", "window_tool.exe"))
    args = ap.parse_args()
    for path in (args.qlevel, args.exe, args.window_tool):
        if not os.path.exists(path):
            raise SystemExit("missing %s" % path)
    exe = os.path.realpath(args.exe)
    wine = WineEnv(os.path.realpath(args.window_tool))
    x_cpu, wine_cpu = [], []
    try:
        for _ in range(args.runs):
            x_cpu.append(x_run(args.qlevel, args.theme, args.seconds, args.rate, args.quiet))
            wine_cpu.append(wine_run(wine, exe, args.theme, args.seconds, args.rate,
                                     args.quiet))
    finally:
        wine.stop()
    print("Drag of %.1f s at %.0f motion events/s across the zoomed graph (%s look), %d runs;"
          " CPU s from the press until settled (min / median / max)"
          % (args.seconds, args.rate, args.theme or "flat", args.runs))
    x_cpu, wine_cpu = report("X build", x_cpu), report("Wine build", wine_cpu)
    ratios = [w / x for w, x in zip(wine_cpu, x_cpu)]
    print("  Wine / X: %.2f (of the medians); per run %s"
          % (statistics.median(wine_cpu) / statistics.median(x_cpu),
             " ".join("%.2f" % r for r in ratios)))


if __name__ == "__main__":
    main()
