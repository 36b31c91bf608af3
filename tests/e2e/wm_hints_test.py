# SPDX-License-Identifier: MIT
"""What the window asks of window managers, read back with xprop: the
minimum size (the layout's 960 x 680, or the window's own size when it was
created smaller), that it takes input and starts in the normal state, and,
with --fullscreen under a real window manager (openbox), the whole screen."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import SCREEN, inner_rectangle, start_openbox, wait_for, xprop  # noqa: E402


def min_size(x, window):
    out = xprop(x, window, "WM_NORMAL_HINTS")
    m = re.search(r"program specified minimum size: (\d+) by (\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else None


def test_minimum_size_is_the_layout_or_the_smaller_window():
    cases = [
        ([], (960, 680)),
        (["--geometry", "640x480"], (640, 480)),
        (["--geometry", "800x900"], (800, 680)),
        (["--geometry", "1200x600"], (960, 600)),
    ]
    with harness.Xvfb() as x:
        for args, want in cases:
            q = harness.QLevel(args, xvfb=x)
            got = min_size(x, q.find_window(x))
            assert got == want, "%r: minimum size %r, expected %r" % (args, got, want)
            q.close(x)
            assert q.wait_exit(10) == 0


def test_wm_hints_take_input_and_start_normal():
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x)
        out = xprop(x, q.find_window(x), "WM_HINTS")
        assert "Client accepts input or input focus: True" in out, out
        assert "Initial state is Normal State" in out, out
        q.close(x)
        assert q.wait_exit(10) == 0


def covers_screen(rect):
    left, top, width, height = rect
    return left <= 0 and top <= 0 and left + width >= SCREEN[0] and top + height >= SCREEN[1]


def test_fullscreen_under_openbox_covers_the_screen():
    # openbox is started once the window is up: it takes on the windows it
    # finds as it would a new one, reading the same _NET_WM_STATE, while a
    # window mapped during its start-up was now and then left unmanaged (seen
    # on a loaded machine).
    with harness.Xvfb(*SCREEN) as x:
        q = harness.QLevel(["--fullscreen"], xvfb=x)
        w = q.find_window(x)
        wm = start_openbox(x)
        try:
            # WM_STATE is the window manager's: from then on it manages the
            # window, and _NET_WM_STATE is what it made of the request.
            try:
                wait_for("openbox to manage the window",
                         lambda: "window state:" in xprop(x, w, "WM_STATE"))
            except AssertionError:
                raise AssertionError("openbox did not take the window on (openbox %s)"
                                     % ("running" if wm.poll() is None else "exited"))

            def fullscreen():
                return ("_NET_WM_STATE_FULLSCREEN" in xprop(x, w, "_NET_WM_STATE")
                        and covers_screen(inner_rectangle(x, w)))
            try:
                wait_for("the window to be fullscreen", fullscreen)
            except AssertionError:
                raise AssertionError("window at %r on a %r screen, %s" % (
                    inner_rectangle(x, w), SCREEN, xprop(x, w, "_NET_WM_STATE").strip()))
            q.close(x)
            assert q.wait_exit(10) == 0
        finally:
            harness.stop_process(wm)


if __name__ == "__main__":
    harness.run([test_minimum_size_is_the_layout_or_the_smaller_window,
                 test_wm_hints_take_input_and_start_normal,
                 test_fullscreen_under_openbox_covers_the_screen])
