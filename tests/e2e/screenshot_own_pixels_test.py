# SPDX-License-Identifier: MIT
"""--screenshot captures the window's own pixels, not what the screen shows
of it: minimised under a window manager (openbox), covered by another
client's window, moved partly off the screen, or larger than the screen,
the PNG has the window's size and equals, pixel for pixel, the screenshot
of the same state taken with the window unobstructed. In the retained modes
the pixels come from the retained frame; in immediate mode the program
draws one frame off-screen for the capture.

The state is still: an empty counter file leaves nothing to sample, so the
window shows the same frame for the whole settle."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BIG_SCREEN = harness.SCREEN
SMALL_SCREEN = (800, 600)


def png_pixels(path):
    """(width, height, RGB bytes) of a PNG, decoded by ImageMagick."""
    harness.require_tool("convert")
    size = subprocess.run(["identify", "-format", "%w %h", path],
                          capture_output=True, check=True).stdout.split()
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), raw


def map_state(xvfb, window):
    info = harness.x_client(xvfb, ["xwininfo", "-id", str(window)], text=True).stdout
    return info.split("Map State:")[1].split()[0]


def screenshot(xvfb, args, obstruct=None):
    """Runs qlevel --screenshot; obstruct(window) acts during the settle and
    returns what to clean up afterwards. The PNG's pixels."""
    d = harness.tmpdir("qlevel-own-")
    shot = os.path.join(d, "shot.png")
    q = harness.QLevel(list(args) + ["--screenshot", shot], xvfb=xvfb,
                       fixture=harness.Fixture(""))
    window = q.find_window(xvfb)
    cleanup = obstruct(window) if obstruct else None
    status = q.wait_exit(20)
    if cleanup:
        cleanup()
    assert status == 0, (args, status, q.stderr_lines)
    return png_pixels(shot)


# ---- what happens to the window during the settle

def minimise(xvfb):
    def act(window):
        harness.xdotool(xvfb, "windowminimize", "--sync", window)
        assert map_state(xvfb, window) == "IsUnMapped", "the window was not minimised"
    return act


def cover(xvfb):
    def act(window):
        tool = os.path.join(harness.tools_dir(), "cover_window")
        proc = subprocess.Popen([tool, "100", "80", "500", "400"], env=xvfb.env(),
                                stdout=subprocess.PIPE, text=True)
        line = proc.stdout.readline().strip()
        assert line == "mapped", "cover_window said %r" % line
        return lambda: harness.stop_process(proc)
    return act


def move_partly_off(xvfb):
    def act(window):
        harness.xdotool(xvfb, "windowmove", "--sync", window, -400, -300)
    return act


CASES = [
    # name, screen, extra args, obstruction on that screen (None: the reference's own run)
    ("minimised under openbox", BIG_SCREEN, ["--theme", "nord"], "minimise"),
    ("covered by another window", BIG_SCREEN, ["--theme", "nord"], "cover"),
    ("covered, immediate mode", BIG_SCREEN, ["--theme", "nord", "--render-mode", "immediate"],
     "cover"),
    ("partly off the screen", BIG_SCREEN, ["--theme", "nord"], "move"),
    ("partly off the screen, flat", BIG_SCREEN, [], "move"),
    ("larger than the screen", SMALL_SCREEN, ["--theme", "nord", "--geometry", "1000x700"], None),
]


REFERENCES = {}


def reference(args):
    """The screenshot of the same state, unobstructed on a large screen."""
    key = tuple(a for a in args if a not in ("--render-mode", "immediate"))
    if key not in REFERENCES:
        with harness.Xvfb(*BIG_SCREEN) as xvfb:
            REFERENCES[key] = screenshot(xvfb, key)
    return REFERENCES[key]


def check_case(name, screen, args, obstruction):
    with harness.Xvfb(*screen) as xvfb:
        wm = harness.start_openbox(xvfb) if obstruction == "minimise" else None
        act = {"minimise": minimise, "cover": cover, "move": move_partly_off}.get(obstruction)
        try:
            w, h, got = screenshot(xvfb, args, act(xvfb) if act else None)
        finally:
            if wm:
                harness.stop_process(wm)
    rw, rh, ref = reference(args)
    assert (w, h) == (rw, rh), "%s: %dx%d instead of %dx%d" % (name, w, h, rw, rh)
    differ = sum(1 for i in range(0, len(ref), 3) if got[i:i + 3] != ref[i:i + 3])
    assert differ == 0, "%s: %d pixels differ from the unobstructed capture" % (name, differ)


def case_test(case):
    def test():
        check_case(*case)
    test.__name__ = "test_screenshot_" + case[0].replace(" ", "_").replace(",", "")
    return test


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([case_test(c) for c in CASES])
