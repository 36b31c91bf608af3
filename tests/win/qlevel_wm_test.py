# SPDX-License-Identifier: MIT
"""qlevel.exe's window where the window system has a say, against the Linux
binary's in the same run.

Cases:
  - --fullscreen without a window manager (the shared Wine environment):
    the X build's window is the screen less 2 at (0, 0), whose 1-pixel
    border makes it cover the screen; the Windows build is the system's
    fullscreen, a window without a frame whose client area covers the same
    rectangle of the screen. Each build's screenshot is its client area.
  - --fullscreen under openbox (a Wine environment of its own, whose windows
    openbox manages): both X windows have _NET_WM_STATE_FULLSCREEN, frame
    extents 0 and the whole screen.
  - --geometry 3000x2000, larger than the screen, without a window manager:
    a 3000 x 2000 window and screenshot in both builds.

Environment: that of qlevel_wine.py."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
from qlevel_wine import (WineDisplay, WineRun, harness, linux_screenshot,  # noqa: E402
                         linux_window_run, park_pointer, require_private_drives, window_tool,
                         wine_window_run)
from harness import SCREEN, inner_rectangle, start_openbox, wait_for, xprop  # noqa: E402

BIG = ["--geometry", "3000x2000"]


def wine_rect(args):
    """(client x, y, w, h, outer w, h) of qlevel.exe's window started with
    args, as the system has it."""
    with wine_window_run(args) as (display, _, _):
        return tuple(int(v) for v in window_tool(display, "rect").split())


def wine_shot_size(args):
    display = WineDisplay()
    park_pointer(display)
    run = WineRun()
    try:
        q = run.start(["--screenshot", "shot.png"] + args)
        assert q.wait_exit(90) == 0, q.stderr_lines
        w, h, _ = harness.read_png(os.path.join(run.dir, "shot.png"))
        return w, h
    finally:
        run.remove()


def linux_window(args):
    """(inner rectangle in root coordinates, border width) of the X build's window."""
    with linux_window_run(args) as (x, q):
        info = harness.x_client(x, ["xwininfo", "-id", str(q.window)], text=True).stdout
        border = int(re.search(r"Border width:\s*(\d+)", info).group(1))
        return inner_rectangle(x, q.window), border


def linux_shot_size(args):
    with harness.Xvfb(*SCREEN) as x:
        _, (w, h, _) = linux_screenshot(args, x)
        return w, h


def test_fullscreen_without_a_window_manager_covers_the_screen():
    (lx, ly, lw, lh), border = linux_window(["--fullscreen"])
    assert (lx, ly, lw, lh) == (1, 1, SCREEN[0] - 2, SCREEN[1] - 2), (lx, ly, lw, lh)
    covered = (lx - border, ly - border, lw + 2 * border, lh + 2 * border)
    x, y, w, h, outer_w, outer_h = wine_rect(["--fullscreen"])
    print("X: %dx%d at (%d, %d), border %d; Windows: client %dx%d at (%d, %d), outer %dx%d"
          % (lw, lh, lx, ly, border, w, h, x, y, outer_w, outer_h), flush=True)
    assert (outer_w, outer_h) == (w, h), "a frame of %dx%d around the client" % (
        outer_w - w, outer_h - h)
    assert (x, y, w, h) == covered, "client %r, the X window with its border %r" % (
        (x, y, w, h), covered)
    assert linux_shot_size(["--fullscreen"]) == (lw, lh)
    assert wine_shot_size(["--fullscreen"]) == (w, h)


def net_wm(display, window):
    """The window manager's view of a window: its state, its frame extents
    and its rectangle."""
    return (xprop(display, window, "_NET_WM_STATE").strip(),
            xprop(display, window, "_NET_FRAME_EXTENTS").strip(),
            inner_rectangle(display, window))


FULLSCREEN_UNDER_WM = ("_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN",
                       "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0", (0, 0) + SCREEN)


def linux_under_openbox(args):
    # openbox starts once the window is up (see wm_hints_test.py).
    with linux_window_run(args) as (x, q):
        wm = start_openbox(x)
        try:
            try:
                wait_for("openbox to make the window fullscreen",
                         lambda: net_wm(x, q.window) == FULLSCREEN_UNDER_WM, 30)
            except AssertionError:
                pass  # compared below, with what it is
            return net_wm(x, q.window)
        finally:
            harness.stop_process(wm)


def wine_under_openbox(args):
    harness.require_tool("openbox")
    state = tempfile.mkdtemp(prefix="qlevel-wine-openbox-")
    env = os.environ["WINE_ENV"]
    try:
        subprocess.run(["sh", env, "start", state, "openbox"], check=True, timeout=300,
                       stdout=subprocess.DEVNULL)
        with wine_window_run(args, state=state, find_timeout=30) as (display, q, _):
            try:
                wait_for("openbox to make Wine's window fullscreen",
                         lambda: net_wm(display, q.window) == FULLSCREEN_UNDER_WM, 30)
            except AssertionError:
                pass
            return net_wm(display, q.window)
    finally:
        subprocess.run(["sh", env, "stop", state], timeout=120)
        shutil.rmtree(state, True)


def test_fullscreen_under_openbox_is_its_fullscreen_state():
    lin = linux_under_openbox(["--fullscreen"])
    win = wine_under_openbox(["--fullscreen"])
    print("X: %r\nWindows: %r" % (lin, win), flush=True)
    assert lin == FULLSCREEN_UNDER_WM, lin
    assert win == lin, "Wine's X window %r, the X build's %r" % (win, lin)


def test_a_window_larger_than_the_screen_keeps_its_size():
    (_, _, lw, lh), _ = linux_window(BIG)
    x, y, w, h, _, _ = wine_rect(BIG)
    print("X: %dx%d; Windows: client %dx%d" % (lw, lh, w, h), flush=True)
    assert (lw, lh) == (w, h) == (3000, 2000), ((lw, lh), (w, h))
    assert linux_shot_size(BIG) == wine_shot_size(BIG) == (3000, 2000)


if __name__ == "__main__":
    require_private_drives()
    harness.run([test_fullscreen_without_a_window_manager_covers_the_screen,
                 test_fullscreen_under_openbox_is_its_fullscreen_state,
                 test_a_window_larger_than_the_screen_keeps_its_size])
