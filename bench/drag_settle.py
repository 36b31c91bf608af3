#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a fast drag costs qlevel and how long its window keeps changing after.

On a private Xvfb (1280x1024x24) per run, qlevel shows the example data (which also ends
live tracking, so no sample redraws the window afterwards), the graph is
zoomed in with the wheel, and then button 1 drags across the graph with XTest
motion at 1000 events a second (a common mouse rate) for 5 s, back and forth.
The window is watched with the DAMAGE extension the whole time; the figure is
the time from the last motion event (the button is released right after it)
to the last damage of the window, found once the window has been quiet for a
while. A window that keeps up stops changing within a frame; one that redraws
once per queued event keeps changing for as long as its backlog lasts.

XTest, DAMAGE and Xlib are reached through ctypes, so this needs no
development packages (only the libraries libxtst6 and libxdamage1, which
xdotool and Wine already bring). Not run by CTest.

usage: bench/drag_settle.py [--seconds S] [--rate HZ] [--runs N] [--quiet Q]
                            [--theme NAME ...] [QLEVEL]
The binary defaults to $QLEVEL, then build/qlevel. Each --theme adds a look;
without one, the flat look and nord are measured.
"""

import argparse
import ctypes
import os
import select
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402
from idle_cost import cpu_seconds  # noqa: E402

X11 = ctypes.CDLL("libX11.so.6")
XTST = ctypes.CDLL("libXtst.so.6")
XDAMAGE = ctypes.CDLL("libXdamage.so.1")

X11.XOpenDisplay.restype = ctypes.c_void_p
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
X11.XFlush.argtypes = [ctypes.c_void_p]
X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X11.XPending.argtypes = [ctypes.c_void_p]
X11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X11.XConnectionNumber.argtypes = [ctypes.c_void_p]
X11.XDefaultRootWindow.restype = ctypes.c_ulong
X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X11.XTranslateCoordinates.argtypes = [
    ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
XTST.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_ulong]
XTST.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_ulong]
XDAMAGE.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
XDAMAGE.XDamageCreate.restype = ctypes.c_ulong
XDAMAGE.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
XDAMAGE.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong]

DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0  # offset from the extension's first event
EVENT_BYTES = 192  # sizeof(XEvent)

# Window coordinates of what the bench clicks (the fixed layout).
EXAMPLE_BUTTON = (560, 562)
GRAPH_MIDDLE = (480, 180)
DRAG_LEFT, DRAG_RIGHT = 80, 880


def open_with_damage(display_name):
    """A connection to the display, and the event type of its DamageNotify."""
    d = X11.XOpenDisplay(display_name.encode())
    if not d:
        raise SystemExit("cannot open %s" % display_name)
    base, err = ctypes.c_int(), ctypes.c_int()
    if not XDAMAGE.XDamageQueryExtension(d, ctypes.byref(base), ctypes.byref(err)):
        raise SystemExit("the X server has no DAMAGE extension")
    return d, base.value + DAMAGE_NOTIFY


class Watcher:
    """A connection that fakes input and collects the window's damage."""

    def __init__(self, display_name, window):
        self.d, self.damage_type = open_with_damage(display_name)
        self.damage = XDAMAGE.XDamageCreate(self.d, window, DAMAGE_REPORT_NON_EMPTY)
        self.event = ctypes.create_string_buffer(EVENT_BYTES)
        self.origin = self.root_origin(window)
        X11.XSync(self.d, 0)

    def root_origin(self, window):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        X11.XTranslateCoordinates(self.d, window, X11.XDefaultRootWindow(self.d), 0, 0,
                                  ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def move(self, x, y):
        XTST.XTestFakeMotionEvent(self.d, -1, self.origin[0] + x, self.origin[1] + y, 0)
        X11.XFlush(self.d)

    def button(self, number, press):
        XTST.XTestFakeButtonEvent(self.d, number, 1 if press else 0, 0)
        X11.XFlush(self.d)

    def click(self, x, y, number=1):
        self.move(x, y)
        self.button(number, True)
        self.button(number, False)

    def drain(self):
        """Reads every queued event; the number of damage reports among them."""
        seen = 0
        while X11.XPending(self.d) > 0:
            X11.XNextEvent(self.d, self.event)
            if ctypes.c_int.from_buffer(self.event).value == self.damage_type:
                XDAMAGE.XDamageSubtract(self.d, self.damage, 0, 0)
                seen += 1
        if seen:
            X11.XFlush(self.d)
        return seen

    def last_damage_after(self, start, quiet, cap):
        """Waits until the window has been quiet for `quiet` seconds (or `cap`
        seconds have passed); the time of its last damage after `start`."""
        fd = X11.XConnectionNumber(self.d)
        last = start
        while True:
            now = time.monotonic()
            if now - last >= quiet or now - start >= cap:
                return last
            if X11.XPending(self.d) == 0:
                select.select([fd], [], [], min(quiet - (now - last), 0.05))
            if self.drain():
                last = time.monotonic()

    def close(self):
        X11.XCloseDisplay(self.d)


def drag_positions(count):
    """x positions back and forth across the graph, one per event."""
    span = DRAG_RIGHT - DRAG_LEFT
    for i in range(count):
        phase = (i * 2) % (2 * span)
        yield DRAG_LEFT + (phase if phase < span else 2 * span - phase)


def one_run(binary, theme, seconds, rate, quiet, cap):
    args = [binary] + (["--theme", theme] if theme else [])
    with harness.Xvfb(width=1280, height=1024) as x:
        proc = subprocess.Popen(args, env=x.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            window = harness.wait_window(x, harness.ended_with(proc))
            time.sleep(1.0)  # the first frame and the mapping's exposes
            w = Watcher(x.display, window)
            w.click(*EXAMPLE_BUTTON)  # example data: stops the sampling redraws
            for _ in range(3):
                w.click(*GRAPH_MIDDLE, number=4)  # zoom in, so the drag pans
            w.last_damage_after(time.monotonic(), 1.0, 30)
            count = int(seconds * rate)
            w.move(DRAG_LEFT, GRAPH_MIDDLE[1])
            w.button(1, True)
            cpu0 = cpu_seconds(proc.pid), cpu_seconds(x.proc.pid)
            start = time.monotonic()
            for i, px in enumerate(drag_positions(count)):
                due = start + i / rate
                while time.monotonic() < due:
                    pass
                w.move(px, GRAPH_MIDDLE[1])
                w.drain()
            last_motion = time.monotonic()
            w.button(1, False)
            achieved = count / (last_motion - start)
            settled = w.last_damage_after(last_motion, quiet, cap)
            w.close()
            if proc.poll() is not None:
                raise SystemExit("qlevel ended during the drag (status %s)" % proc.returncode)
            client = cpu_seconds(proc.pid) - cpu0[0]
            server = cpu_seconds(x.proc.pid) - cpu0[1]
            return settled - last_motion, achieved, client, server
        finally:
            if proc.poll() is None:
                proc.terminate()
                proc.wait(10)


def spread_of(values, form="%6.3f"):
    return " ".join(form % v for v in (min(values), statistics.median(values), max(values)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=5.0, help="length of the drag")
    ap.add_argument("--rate", type=float, default=1000.0, help="motion events a second")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quiet", type=float, default=2.0,
                    help="seconds without damage that count as settled")
    ap.add_argument("--cap", type=float, default=120.0, help="give up waiting after this")
    ap.add_argument("--theme", action="append", help="a look to measure (repeatable)")
    ap.add_argument("binary", nargs="?", default=os.environ.get("QLEVEL") or
                    os.path.join(os.path.dirname(HERE), "build", "qlevel"))
    args = ap.parse_args()
    if not os.path.exists(args.binary):
        raise SystemExit("no qlevel binary at %s" % args.binary)
    looks = args.theme or [None, "nord"]
    print("Drag of %.1f s at %.0f motion events/s across the graph, %d runs; "
          "time from the last motion to the window's last change, and CPU s of "
          "qlevel and its X server from the press to then (min / median / max)"
          % (args.seconds, args.rate, args.runs))
    results = {theme: [] for theme in looks}
    for _ in range(args.runs):  # the looks take turns, so drift hits both alike
        for theme in looks:
            results[theme].append(one_run(args.binary, theme, args.seconds, args.rate,
                                          args.quiet, args.cap))
    for theme in looks:
        runs = results[theme]
        rates = [r[1] for r in runs]
        print("  %-8s settle ms %s   (sent at %.0f-%.0f events/s)"
              % (theme or "flat", spread_of([r[0] * 1000 for r in runs], "%9.1f"), min(rates),
                 max(rates)))
        print("  %-8s CPU s: client %s   server %s   sum %s"
              % ("", spread_of([r[2] for r in runs]), spread_of([r[3] for r in runs]),
                 spread_of([r[2] + r[3] for r in runs])))


if __name__ == "__main__":
    main()
