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
from qlevel_wine import (NOT_AVAILABLE, STATE, WineDisplay, WineRun, harness,  # noqa: E402
                         linux_screenshot, linux_unreadable, park_pointer, require_private_drives,
                         window_tool)
from harness import SCREEN, inner_rectangle, start_openbox, wait_for, xprop  # noqa: E402

BIG = ["--geometry", "3000x2000"]


def wine_rect(args, state=STATE):
    """(client x, y, w, h, outer w, h) of qlevel.exe's window started with
    args, as the system has it."""
    display = WineDisplay(state)
    run = WineRun(state=state)
    try:
        q = run.start(args)
        assert q.wait_line(lambda s: True, 60) == NOT_AVAILABLE
        rect = tuple(int(v) for v in window_tool(display, "rect").split())
        window_tool(display, "close")
        assert q.wait_exit(20) == 0
        return rect
    finally:
        run.remove()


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
    with harness.Xvfb(*SCREEN) as x:
        q = linux_unreadable(args, x)
        w = q.find_window(x)
        info = harness.x_client(x, ["xwininfo", "-id", str(w)], text=True).stdout
        border = int(re.search(r"Border width:\s*(\d+)", info).group(1))
        rect = inner_rectangle(x, w)
        q.close(x)
        assert q.wait_exit(10) == 0
        return rect, border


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
    with harness.Xvfb(*SCREEN) as x:
        q = linux_unreadable(args, x)
        w = q.find_window(x)
        wm = start_openbox(x)
        try:
            try:
                wait_for("openbox to make the window fullscreen",
                         lambda: net_wm(x, w) == FULLSCREEN_UNDER_WM, 30)
            except AssertionError:
                pass  # compared below, with what it is
            got = net_wm(x, w)
            q.close(x)
            assert q.wait_exit(10) == 0
            return got
        finally:
            harness.stop_process(wm)


def wine_under_openbox(args):
    harness.require_tool("openbox")
    state = tempfile.mkdtemp(prefix="qlevel-wine-openbox-")
    env = os.environ["WINE_ENV"]
    try:
        subprocess.run(["sh", env, "start", state, "openbox"], check=True, timeout=300,
                       stdout=subprocess.DEVNULL)
        display = WineDisplay(state)
        run = WineRun(state=state)
        try:
            q = run.start(args)
            assert q.wait_line(lambda s: True, 60) == NOT_AVAILABLE
            w = q.find_window(display, 30)
            try:
                wait_for("openbox to make Wine's window fullscreen",
                         lambda: net_wm(display, w) == FULLSCREEN_UNDER_WM, 30)
            except AssertionError:
                pass
            got = net_wm(display, w)
            window_tool(display, "close")
            assert q.wait_exit(20) == 0
            return got
        finally:
            run.remove()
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
