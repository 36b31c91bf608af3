# SPDX-License-Identifier: MIT
"""qlevel.exe under the shared Wine environment, and the Linux binary it is
compared with, for the Wine end-to-end tests.

A real Windows machine has no /proc/diskstats: there the program's
"/proc/diskstats" is a path on the current drive (C:\\proc\\diskstats). This
Wine, however, takes any path that starts with "/" for a Unix path and finds
it through the Z: drive, which maps the Linux root. So every run here sees the
prefix through its own drive list, bind-mounted in a private mount namespace
over the prefix's dosdevices: C: (and, where a case says so, a D: drive of
its own), no Z:. Wine then resolves "/proc/diskstats" as Windows does.

Environment: QLEVEL (Linux binary), QLEVEL_EXE, WINDOW_TOOL (window_tool.exe), WINE_ENV
(tests/win/wine_env.sh), WINE_STATE (its state directory)."""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import harness  # noqa: E402

STATE = os.path.realpath(os.environ["WINE_STATE"])
PREFIX = os.path.join(STATE, "prefix")


NOT_AVAILABLE = "qlevel: /proc/diskstats is not available; no IO data"


def require_private_drives():
    if not harness.mount_namespace_available():
        harness.skip("needs root and 'unshare -m' to give Wine a drive list without Z: "
                     "(without it Wine reads the Linux /proc/diskstats)")


class WineDisplay:
    """The Xvfb of a Wine environment (the shared one unless another state
    directory is given), for xdotool."""

    def __init__(self, state=STATE):
        self.state = state
        with open(os.path.join(state, "display")) as f:
            self.display = f.read().strip()

    def env(self, extra=None):
        env = dict(os.environ, DISPLAY=self.display)
        env.update(extra or {})
        return env


class WineRun:
    """A folder of its own on C: (or on a D: drive of its own) holding
    qlevel.exe, and a drive list without Z: for the runs started from it."""

    def __init__(self, d_drive=None, state=STATE):
        self.state = state
        self.prefix = prefix = os.path.join(state, "prefix")
        self.tmp = tempfile.mkdtemp(prefix="qlevel-wine-")
        os.chmod(self.tmp, 0o755)
        self.drives = os.path.join(self.tmp, "dosdevices")
        os.mkdir(self.drives)
        os.symlink(os.path.join(prefix, "drive_c"), os.path.join(self.drives, "c:"))
        self.global_d = None
        if d_drive:
            # The client process resolves names through its drive list, but
            # wineserver opens the files it names (dosdevices/d:/...) in the
            # shared view, so D: exists there too while this run lasts.
            self.global_d = os.path.join(prefix, "dosdevices", "d:")
            if os.path.lexists(self.global_d):
                harness.fail("the Wine prefix has a D: drive already: " + self.global_d)
            os.symlink(d_drive, self.global_d)
            os.symlink(d_drive, os.path.join(self.drives, "d:"))
            root = d_drive
        else:
            root = os.path.join(prefix, "drive_c")
        self.dir = os.path.join(root, "qlrun-%d-%s" % (os.getpid(), os.path.basename(self.tmp)))
        os.mkdir(self.dir)
        shutil.copy(os.environ["QLEVEL_EXE"], os.path.join(self.dir, "qlevel.exe"))

    def start(self, args=(), env=None):
        # The mount must stay inside the new namespace: other Wine tests share the prefix.
        script = ('[ "$(readlink /proc/self/ns/mnt)" != "$2" ] || { echo "no private mount namespace" >&2; exit 98; }; '
                  'mount --bind "$0" "$1/dosdevices" || { echo "cannot mount the drive list" >&2; exit 99; }; '
                  'shift 3; exec "$@"')
        cmd = ["-m", "--propagation", "private", "sh", "-c", script, self.drives, self.prefix,
               os.readlink("/proc/self/ns/mnt"),
               "sh", os.environ["WINE_ENV"], "run", self.state, "./qlevel.exe"] + list(args)
        return harness.QLevel(cmd, binary="unshare", cwd=self.dir, env=env)

    def remove(self):
        if self.global_d:
            os.unlink(self.global_d)
        shutil.rmtree(self.dir, True)
        shutil.rmtree(self.tmp, True)


def window_tool(display, what, timeout=20):
    """Runs window_tool.exe (origin, rect, close or size); waits for the window to exist."""
    deadline = time.monotonic() + timeout
    while True:
        r = subprocess.run(["sh", os.environ["WINE_ENV"], "run", display.state, os.environ["WINDOW_TOOL"]] + what.split(),
                           env=display.env(), capture_output=True, text=True, timeout=60)
        if r.returncode == 0:
            return r.stdout
        if time.monotonic() > deadline:
            harness.fail("window_tool %s: status %d, %s" % (what, r.returncode, r.stderr.strip()))
        time.sleep(0.2)


# Two clicks 80 ms apart: well inside the double-click time of Windows (500 ms).
DOUBLE_CLICK = ("--repeat", 2, "--delay", 80)


def click_wine(display, q, origin, at, repeat=()):
    """Clicks button 1 at a window point; repeat=DOUBLE_CLICK double-clicks."""
    harness.xdotool(display, "windowraise", q.window)  # the click goes to the window in front
    harness.xdotool(display, "mousemove", origin[0] + at[0], origin[1] + at[1])
    harness.xdotool(display, "click", *repeat, 1)


def grab(display, x, y, w, h, window=None):
    """Pixel rows of a rectangle of the window (or, without one, of the
    screen), read from the X server with xwd."""
    harness.require_tool("xwd")
    tmp = tempfile.mkdtemp(prefix="qlevel-grab-")
    try:
        xwd, png = os.path.join(tmp, "grab.xwd"), os.path.join(tmp, "grab.png")
        source = ["-id", str(window)] if window else ["-root"]
        harness.x_client(display, ["xwd", "-silent"] + source + ["-out", xwd])
        subprocess.run(["convert", "xwd:" + xwd, "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                        "+repage", "PNG24:" + png], check=True)
        return harness.read_png(png)[2]
    finally:
        shutil.rmtree(tmp, True)


def wine_window(display, q, timeout=10.0):
    """Client origin of the qlevel window on the screen, once it exists."""
    x, y = (int(v) for v in window_tool(display, "origin").split())
    q.find_window(display, timeout)
    return x, y


def park_pointer(display):
    """Moves the pointer to the screen's far corner, off any qlevel window, so
    that no hover state enters a frame."""
    harness.xdotool(display, "mousemove", 1279, 1023)


def linux_unreadable(args, xvfb):
    """The Linux binary with its counter file unreadable."""
    fixture = harness.Fixture("")
    fixture.vanish()
    return harness.QLevel(args, xvfb=xvfb, fixture=fixture)


def linux_screenshot(args, xvfb):
    """The Linux binary's --screenshot with its counter file unreadable: the
    ended run and the PNG's (width, height, rows)."""
    path = os.path.join(harness.tmpdir("qlevel-linux-shot-"), "shot.png")
    q = linux_unreadable(["--screenshot", path] + args, xvfb)
    assert q.wait_exit(30) == 0, q.stderr_lines
    return q, harness.read_png(path)


@contextlib.contextmanager
def wine_window_run(args=(), env=None, state=STATE, find_timeout=10.0):
    """qlevel.exe started with args, the pointer parked first: yields
    (display, q, origin) once its first line says the counters are not
    available and its window exists (origin: the client area's on the
    screen). Leaving closes the window as the system would and expects
    status 0."""
    display = WineDisplay(state)
    park_pointer(display)
    run = WineRun(state=state)
    try:
        q = run.start(args, env)
        assert q.wait_line(lambda s: True, 60) == NOT_AVAILABLE
        yield display, q, wine_window(display, q, find_timeout)
        window_tool(display, "close")
        assert q.wait_exit(20) == 0
    finally:
        run.remove()


@contextlib.contextmanager
def linux_window_run(args=(), screen=harness.SCREEN):
    """The Linux binary it is compared with, the same way: its own Xvfb, the
    pointer parked, the counter file unreadable; yields (xvfb, q) once the
    first line and the window are there. Leaving closes the window and
    expects status 0."""
    with harness.Xvfb(*screen) as x:
        park_pointer(x)
        q = linux_unreadable(args, x)
        q.find_window(x)
        assert q.wait_line(lambda s: True) == NOT_AVAILABLE
        yield x, q
        q.close(x)
        assert q.wait_exit(10) == 0
