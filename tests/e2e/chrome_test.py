# SPDX-License-Identifier: MIT
"""Frames on the real binary equal frames drawn whole: the same session of
samples, pointer moves, a drag, clicks, a held button and resizes gives the
same window, pixel for pixel, whether frames are drawn damage-limited over
the composed chrome or drawn whole (MOTH_NO_CACHE=1 turns the chrome and
damage-limited frames off with the other caches), in the flat look and in
every theme. The two sessions of a look run side by side, each on its own
Xvfb, and two looks at a time."""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

THEMES = ["nord", "dracula", "gruvbox-dark", "solarized-dark", "solarized-light",
          "github-light", "github-dark", "one-dark", "monokai", "tokyo-night",
          "catppuccin-mocha", "catppuccin-latte"]
SAMPLES = 2


def counters(k):
    """The counter file for sample k: the in-flight counts change, the
    weighted counter does not, so no value depends on the time between
    samples."""
    return (harness.diskstats_line("sda", inflight=k % 5, weighted_ms=100) +
            harness.diskstats_line("sdb", inflight=(3 * k) % 7, weighted_ms=50))


def window_dump(xvfb, window):
    return harness.x_client(xvfb, ["xwd", "-silent", "-nobdrs", "-id", str(window)]).stdout


def settled_pixels(xvfb, window):
    """A capture that two in a row agree on (xwd does not wait for a frame),
    as raw RGB bytes."""
    last = window_dump(xvfb, window)
    for _ in range(20):
        time.sleep(0.1)
        now = window_dump(xvfb, window)
        if now == last:
            return subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=now,
                                  capture_output=True, check=True).stdout
        last = now
    raise AssertionError("the window kept changing")


def reports(q):
    return sum(1 for line in q.stdout_lines if harness.REPORT_HEAD.match(line))


# Each step leaves the window still: the example run ends live tracking, and
# the held button is Stop, whose release only stops what is already stopped.
def drag(xvfb, w):
    harness.xdotool(xvfb, "mousemove", "--window", w, 700, 180)
    harness.xdotool(xvfb, "mousedown", 1)
    harness.xdotool(xvfb, "mousemove", "--window", w, 500, 200)


STEPS = [
    ("example data", lambda x, w: harness.click(x, w, 560, 562)),
    ("graph hovered", lambda x, w: harness.xdotool(x, "mousemove", "--window", w, 400, 150)),
    ("graph dragged", drag),
    ("drag released", lambda x, w: harness.xdotool(x, "mouseup", 1)),
    ("entry focused", lambda x, w: harness.click(x, w, 100, 562)),
    ("stop held down", lambda x, w: (harness.xdotool(x, "mousemove", "--window", w, 420, 562),
                                     harness.xdotool(x, "mousedown", 1))),
    ("stop released", lambda x, w: harness.xdotool(x, "mouseup", 1)),
    ("shrunk", lambda x, w: harness.xdotool(x, "windowsize", "--sync", w, 800, 600)),
    ("grown", lambda x, w: harness.xdotool(x, "windowsize", "--sync", w, 1200, 900)),
]


def session(theme, env, out):
    """Captures by name; a sample's capture only when no later sample came
    while it was taken (the next one would be in another state)."""
    xvfb = harness.Xvfb()
    fixture = harness.Fixture(counters(0))
    args = ["--theme", theme] if theme else []
    q = harness.QLevel(args, xvfb=xvfb, fixture=fixture, env=env)
    window = q.find_window(xvfb)
    harness.xdotool(xvfb, "mousemove", "--window", window, 640, 200)  # a crosshair over the plot
    captures = {}
    for k in range(1, SAMPLES + 1):
        q.wait_line(harness.REPORT_HEAD.pattern, timeout=10)
        fixture.write(counters(k))  # read by the next sample, a second away
        seen = reports(q)
        pixels = settled_pixels(xvfb, window)
        if reports(q) == seen:
            captures["sample %d" % seen] = pixels
    for name, act in STEPS:
        act(xvfb, window)
        time.sleep(0.15)
        captures[name] = settled_pixels(xvfb, window)
    q.kill()
    xvfb.stop()
    out.update(captures)


def compare_look(theme):
    harness.require_tool("xwd")
    harness.require_tool("convert")
    limited, whole = {}, {}
    errors = []

    def run(env, out):
        try:
            session(theme, env, out)
        except (AssertionError, subprocess.CalledProcessError, SystemExit) as e:
            errors.append(repr(e))

    threads = [threading.Thread(target=run, args=({}, limited)),
               threading.Thread(target=run, args=({"MOTH_NO_CACHE": "1"}, whole))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, (theme, errors)
    look = theme or "flat"
    samples = [n for n in limited if n.startswith("sample") and n in whole]
    assert samples, "%s: no sample was captured in both runs" % look
    for name in samples + [n for n, _ in STEPS]:
        a, b = limited[name], whole[name]
        assert len(a) == len(b), (look, name, len(a), len(b))
        differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
        assert differ == 0, "%s, %s: %d pixels differ" % (look, name, differ)
    sizes = {n: len(limited[n]) for n in ("example data", "shrunk", "grown")}
    assert sizes == {"example data": 960 * 680 * 3, "shrunk": 800 * 600 * 3,
                     "grown": 1200 * 900 * 3}, (look, sizes)
    # The steps changed the window: the comparison saw the states.
    assert limited["example data"] != limited["graph hovered"] != limited["graph dragged"], look
    assert limited["entry focused"] != limited["stop held down"], look


def test_damage_limited_frames_equal_frames_drawn_whole():
    looks = [None] + THEMES
    for i in range(0, len(looks), 2):  # two looks at a time, four runs in all
        errors = []

        def compare(theme):
            try:
                compare_look(theme)
            except AssertionError as e:
                errors.append(str(e))

        pair = [threading.Thread(target=compare, args=(t,)) for t in looks[i:i + 2]]
        for t in pair:
            t.start()
        for t in pair:
            t.join()
        assert not errors, errors


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([test_damage_limited_frames_equal_frames_drawn_whole])
