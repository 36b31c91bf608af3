# SPDX-License-Identifier: MIT
"""The rounded look's static chrome on the real binary: the same session of
clicks, pointer moves and a held button gives the same window, pixel for
pixel, whether frames are drawn over the composed chrome or drawn whole
(MOTH_NO_CACHE=1 turns the chrome off with the other caches), in the flat
look and in a dark and a light theme."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

XVFB = harness.Xvfb()
LOOKS = [None, "nord", "github-light"]
COUNTERS = "   8       0 sda 10 0 80 5 20 0 160 7 0 30 0 0 0 0 0\n"


def window_pixels(window):
    """The window as xwd captures it, as raw RGB bytes."""
    harness.require_tool("xwd")
    harness.require_tool("convert")
    dump = subprocess.run(["xwd", "-silent", "-nobdrs", "-id", str(window)],
                          env=XVFB.env(), capture_output=True, check=True).stdout
    return subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=dump,
                          capture_output=True, check=True).stdout


def settled_pixels(window):
    """A capture that two in a row agree on (xwd does not wait for a frame)."""
    last = window_pixels(window)
    for _ in range(10):
        time.sleep(0.2)
        now = window_pixels(window)
        if now == last:
            return now
        last = now
    harness.fail("the window kept changing")


# Each step leaves the window still: the example run ends live tracking, and
# the held button is Stop, whose release only stops what is already stopped.
STEPS = [
    ("example data", lambda w: harness.click(XVFB, w, 560, 562)),
    ("graph hovered", lambda w: harness.xdotool(XVFB, "mousemove", "--window", w, 400, 150)),
    ("entry focused", lambda w: harness.click(XVFB, w, 100, 562)),
    ("stop held down", lambda w: (harness.xdotool(XVFB, "mousemove", "--window", w, 420, 562),
                                  harness.xdotool(XVFB, "mousedown", 1))),
    ("stop released", lambda w: harness.xdotool(XVFB, "mouseup", 1)),
]


def session(theme, env):
    args = ["--theme", theme] if theme else []
    q = harness.QLevel(args, xvfb=XVFB, fixture=harness.Fixture(COUNTERS), env=env)
    window = q.find_window(XVFB)
    time.sleep(1.2)  # past the first sample
    captures = []
    for name, act in STEPS:
        act(window)
        time.sleep(0.3)
        captures.append((name, settled_pixels(window)))
    q.kill()
    return captures


def test_frames_over_the_chrome_equal_frames_drawn_whole():
    for theme in LOOKS:
        cached = session(theme, {})
        whole = session(theme, {"MOTH_NO_CACHE": "1"})
        for (name, a), (_, b) in zip(cached, whole):
            differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
            assert len(a) == len(b) == 960 * 680 * 3, (theme, name, len(a), len(b))
            assert differ == 0, "%s, %s: %d pixels differ" % (theme or "flat", name, differ)
        # The steps changed the window: the comparison saw the states.
        assert cached[0][1] != cached[2][1] != cached[3][1], theme


if __name__ == "__main__":
    harness.run([test_frames_over_the_chrome_equal_frames_drawn_whole])
