#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How long qlevel takes from exec to its first complete frame, next to xosview.

Each program (qlevel without a theme, qlevel with "nord", xosview -font fixed)
starts on its own fresh Xvfb (1280x1024x24), one at a time. Before the exec a watcher
connection selects the root window's substructure events (to see the map)
and puts DAMAGE on the root window, which reports drawing into every window
on the screen; with no other client, all of it is the program's.

The first complete frame is the first burst of damage after the window is
mapped: the map's background, then the full draw answering the first Expose.
Its time is that of the burst's last damage, once the screen has stayed quiet
for --quiet seconds (the quiet itself is not counted). The quiet must be
shorter than the programs' periodic redraws: xosview redraws its meters every
0.1 s from the start, qlevel redraws once a second when a sample arrives, so
the default 0.05 s separates the first frame from the first update in both,
while the parts of one frame follow each other within a few milliseconds.
The gap from the first frame to the next damage is shown so this can be
checked.

Every run starts each program once, in an order that turns by one from run
to run; the report gives min / median / max over
the runs of the map time and the first-frame time, and of the first-frame
ratios to xosview (taken within one run).

usage: bench/startup.py [--runs N] [--quiet S] [--cap S] [QLEVEL]
The binary defaults to $QLEVEL, then build/qlevel. Not run by CTest.
"""

import argparse
import ctypes
import os
import select
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402
from drag_settle import X11, XDAMAGE, DAMAGE_REPORT_NON_EMPTY, EVENT_BYTES, open_with_damage  # noqa: E402
from idle_cost import programs, spread  # noqa: E402

X11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19
BASE = "xosview -font fixed"
MEASURED = ("qlevel flat", "qlevel --theme nord", BASE)


class ScreenWatcher:
    """A connection that sees windows mapped on the screen and every damage to it."""

    def __init__(self, display_name):
        self.d, self.damage_type = open_with_damage(display_name)
        root = X11.XDefaultRootWindow(self.d)
        X11.XSelectInput(self.d, root, SUBSTRUCTURE_NOTIFY_MASK)
        self.damage = XDAMAGE.XDamageCreate(self.d, root, DAMAGE_REPORT_NON_EMPTY)
        self.event = ctypes.create_string_buffer(EVENT_BYTES)
        X11.XSync(self.d, 0)
        self.read_events()  # the report that creating the damage gives

    def read_events(self):
        """Every queued event, as (damaged, mapped) for this batch."""
        damaged = mapped = False
        while X11.XPending(self.d) > 0:
            X11.XNextEvent(self.d, self.event)
            kind = ctypes.c_int.from_buffer(self.event).value
            if kind == self.damage_type:
                damaged = True
            elif kind == MAP_NOTIFY:
                mapped = True
        if damaged:
            XDAMAGE.XDamageSubtract(self.d, self.damage, 0, 0)
            X11.XFlush(self.d)
        return damaged, mapped

    def first_frame(self, start, quiet, cap):
        """(map, first frame, gap to the next damage) in seconds after `start`;
        the frame is the last damage after the map before `quiet` seconds
        without any."""
        fd = X11.XConnectionNumber(self.d)
        mapped_at = last = None
        while True:
            now = time.monotonic()
            if now - start >= cap:
                raise SystemExit("no complete frame within %.0f s" % cap)
            if last is not None and now - last >= quiet:
                return mapped_at - start, last - start, self.next_damage(last, cap) - last
            if X11.XPending(self.d) == 0:
                wait = 0.05 if last is None else quiet - (now - last)
                select.select([fd], [], [], max(wait, 0.0))
            damaged, mapped = self.read_events()
            now = time.monotonic()
            if mapped and mapped_at is None:
                mapped_at = now
            if damaged and mapped_at is not None:
                last = now

    def next_damage(self, since, cap):
        fd = X11.XConnectionNumber(self.d)
        while time.monotonic() - since < cap:
            if X11.XPending(self.d) == 0:
                select.select([fd], [], [], 0.05)
            if self.read_events()[0]:
                return time.monotonic()
        return float("inf")

    def close(self):
        X11.XCloseDisplay(self.d)


def one_start(cmd, quiet, cap):
    with harness.Xvfb(width=1280, height=1024) as x:
        w = ScreenWatcher(x.display)
        start = time.monotonic()
        proc = subprocess.Popen(cmd, env=x.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            result = w.first_frame(start, quiet, cap)
            if proc.poll() is not None:
                raise SystemExit("%s ended early (status %s)" % (cmd[0], proc.returncode))
            return result
        finally:
            w.close()
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)


def report(runs, quiet):
    print("Start-up from exec to the first complete frame, %d runs, each start on a fresh "
          "Xvfb; quiet %.0f ms (min / median / max)" % (len(runs), quiet * 1000))
    print("  %-22s %-26s %-26s %s" % ("", "mapped ms", "first frame ms",
                                      "next damage after ms"))
    for label in MEASURED:
        mapped, frame, gap = ([r[label][i] * 1000 for r in runs] for i in range(3))
        print("  %-22s %s   %s   %s" % (label, spread(mapped), spread(frame), spread(gap)))
    print("\nfirst frame, ratio to xosview (within each run)")
    for label in MEASURED:
        if label != BASE:
            print("  %-22s %s" % (label, spread([r[label][1] / r[BASE][1] for r in runs])))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--quiet", type=float, default=0.05,
                    help="seconds without damage that end the first frame")
    ap.add_argument("--cap", type=float, default=30.0, help="give up waiting after this")
    ap.add_argument("binary", nargs="?", default=os.environ.get("QLEVEL") or
                    os.path.join(os.path.dirname(HERE), "build", "qlevel"))
    args = ap.parse_args()
    for tool in ("Xvfb", "xosview"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is not installed" % tool)
    if not os.path.exists(args.binary):
        raise SystemExit("no qlevel binary at %s" % args.binary)
    commands = [(label, cmd) for label, cmd in programs(args.binary) if label in MEASURED]
    runs = []
    for i in range(args.runs):  # each run starts them in the next order: none is always first
        turn = i % len(commands)
        order = commands[turn:] + commands[:turn]
        runs.append({label: one_start(cmd, args.quiet, args.cap) for label, cmd in order})
    report(runs, args.quiet)


if __name__ == "__main__":
    main()
