# SPDX-License-Identifier: MIT
"""Shared harness for end-to-end tests of the real qlevel binary.

What it gives a test:
  - Xvfb: a private X server on a free display number, always stopped.
  - QLevel: the binary started with chosen arguments, optionally in a private
    mount namespace where a fixture file is bind-mounted over /proc/diskstats;
    its standard output and error are read line by line in the background so a
    test waits for the line it expects instead of sleeping.
  - Fixture: the counter file of such a run; rewriting it changes what the next
    sample reads, vanish() makes it unreadable (as if the file went away).
  - Reports: REPORT_HEAD and DEVICE_LINE, the console report's lines, and
    read_report() for the next one; start_tracking() for a run whose window
    is up and whose first sample is printed, close_with_status_0() to end it.
  - X helpers: find the window (wait_window() also for a program started
    without QLevel), click a widget of layout.py or a point and type with
    xdotool, close it the way a window manager does (WM_DELETE_WINDOW),
    capture it with xwd, read properties with xprop.
  - Window managers: start_openbox() once it manages the screen,
    inner_rectangle() of a window it placed, wait_for() a condition.
  - read_png(): an independent PNG decoder (zlib from the standard library).

Run a test file directly (python3 tests/e2e/x_test.py) or through CTest, which
sets QLEVEL (the binary) and QLEVEL_TOOLS (the directory of wm_delete).
Exit status 77 means the test was skipped; the reason is printed first.
"""

import atexit
import os
import queue
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import layout

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("QLEVEL_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
TITLE = "qlevel - kitbag"
SCREEN = (1280, 1024)  # Xvfb's screen unless a test asks for another


def qlevel_binary():
    path = os.environ.get("QLEVEL")
    if not path:
        for cand in ("build/qlevel", "build-asan/qlevel"):
            full = os.path.join(SOURCE_DIR, cand)
            if os.path.exists(full):
                path = full
                break
    if not path or not os.path.exists(path):
        fail("qlevel binary not found (set QLEVEL)")
    return path


def tools_dir():
    return os.environ.get("QLEVEL_TOOLS", os.path.join(SOURCE_DIR, "build"))


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


def fail(reason):
    print("FAILED: " + reason, flush=True)
    sys.exit(1)


# The first line of every console report: "t=  12.3s"; then a line a device:
# name, in flight, average depth.
REPORT_HEAD = re.compile(r"^t=\s*(\d+\.\d)s$")
DEVICE_LINE = re.compile(r"^  (\S+)\s+in-flight\s+(\d+)  avg depth\s+(\d+\.\d\d)$")


def tmpdir(prefix="qlevel-test-", mode=None):
    """A fresh directory, removed when the test process ends; mode, when
    given, replaces mkdtemp's 0700."""
    d = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, d, True)
    if mode is not None:
        os.chmod(d, mode)
    return d


def require_tool(name):
    if shutil.which(name) is None:
        skip("%s is not installed" % name)


# ---------------------------------------------------------------- X server

def stop_process(proc, timeout=5):
    """SIGTERM, then SIGKILL if it has not ended within timeout seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Xvfb:
    """A private Xvfb; the server chooses a free display number (-displayfd).
    args: further server options (a font path, -noreset)."""

    def __init__(self, width=SCREEN[0], height=SCREEN[1], depth=24, args=()):
        require_tool("Xvfb")
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0",
             "%dx%dx%d" % (width, height, depth), "-nolisten", "tcp", "-ac"] + list(args),
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(rfd, 16)
            if not chunk:
                break
            number += chunk
        os.close(rfd)
        if not number.strip():
            self.stop()
            fail("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        atexit.register(self.stop)

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        if extra:
            env.update(extra)
        return env

    def stop(self):
        if self.proc:
            stop_process(self.proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


# ---------------------------------------------------------------- counter-file fixtures

def diskstats_line(name, inflight=0, weighted_ms=0, sectors_read=0,
                   sectors_written=0, major=8, minor=0, extra_fields=4,
                   reads=10, writes=20):
    """One /proc/diskstats line with the given counters (14 fields + extras);
    reads and writes are the completion counts (fields 4 and 8)."""
    fields = [major, minor, name, reads, 0, sectors_read, 5, writes, 0,
              sectors_written, 7, inflight, 30, weighted_ms] + [0] * extra_fields
    return " ".join(str(f) for f in fields) + "\n"


def mount_namespace_available():
    """True when this process may run a child in a private mount namespace."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    r = subprocess.run(["unshare", "-m", "true"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return r.returncode == 0


def require_mount_namespace():
    if not mount_namespace_available():
        skip("needs root and 'unshare -m' to bind-mount a fixture over /proc/diskstats")


class Fixture:
    """A counter file that a QLevel run sees as /proc/diskstats."""

    def __init__(self, text=""):
        self.dir = tempfile.mkdtemp(prefix="qlevel-fixture-")
        os.chmod(self.dir, 0o755)
        self.path = os.path.join(self.dir, "diskstats")
        self.write(text)
        atexit.register(shutil.rmtree, self.dir, True)

    def write(self, text):
        # Rewrite in place: the bind mount follows the inode, not the name.
        with open(self.path, "w") as f:
            f.write(text)
        os.chmod(self.path, 0o644)

    def vanish(self):
        # The run has no capability to override file modes, so this makes the
        # next open fail just as a missing file would.
        os.chmod(self.path, 0)

    def restore(self):
        os.chmod(self.path, 0o644)


# ---------------------------------------------------------------- the program

class QLevel:
    """The real binary, with its output read line by line in the background."""

    def __init__(self, args=(), xvfb=None, fixture=None, env=None, cwd=None,
                 binary=None):
        binary = binary or qlevel_binary()
        full_env = xvfb.env(env) if xvfb else dict(os.environ, **(env or {}))
        if not xvfb and (env is None or "DISPLAY" not in env):
            full_env.pop("DISPLAY", None)
        cmd = [binary] + list(args)
        if fixture is not None:
            require_mount_namespace()
            # Private mount namespace; the fixture hides the real counter file.
            # Dropping DAC override lets Fixture.vanish() make the open fail.
            script = ('mount --bind "$0" /proc/diskstats || exit 99; '
                      'exec setpriv --bounding-set -dac_override,-dac_read_search "$@"')
            cmd = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                   script, fixture.path] + cmd
        self._launch = (cmd, full_env, cwd)
        self._xvfb = xvfb
        self._relaunches = 0
        self.window = None
        self._start()
        atexit.register(self.kill)

    def _start(self):
        cmd, env, cwd = self._launch
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env,
                                     cwd=cwd, start_new_session=True)
        self.stdout_lines = []
        self.stderr_lines = []
        self._out = queue.Queue()
        self._err = queue.Queue()
        self._readers = [
            threading.Thread(target=self._pump, args=(self.proc.stdout, self._out, self.stdout_lines), daemon=True),
            threading.Thread(target=self._pump, args=(self.proc.stderr, self._err, self.stderr_lines), daemon=True),
        ]
        for t in self._readers:
            t.start()

    def _relaunch_if_refused(self):
        """On a loaded machine Xvfb now and then resets or refuses a new
        connection. A run that ended at once with nothing but "cannot open
        display" while our server is up is started again (a few times)."""
        if self._xvfb is None or self._relaunches >= 5:
            return False
        try:
            code = self.proc.wait(2)
        except subprocess.TimeoutExpired:
            return False
        for t in self._readers:
            t.join(2)
        if code != 1 or self.stdout_lines or self.stderr_lines != ["qlevel: cannot open display"]:
            return False
        self._relaunches += 1
        time.sleep(0.1)
        self._start()
        return True

    @staticmethod
    def _pump(stream, q, store):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\n")
            store.append(line)
            q.put(line)
        q.put(None)

    @property
    def pid(self):
        return self.proc.pid

    def wait_line(self, pattern, timeout=10.0):
        """Wait for the next stdout line matching pattern (regex or callable);
        lines before it are consumed. Returns the line; fails on timeout/EOF."""
        match = pattern if callable(pattern) else (lambda s, r=re.compile(pattern): r.search(s))
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("timed out waiting for a line matching %r; output so far:\n%s\nstderr:\n%s"
                     % (pattern, "\n".join(self.stdout_lines), "\n".join(self.stderr_lines)))
            try:
                line = self._out.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                if self._relaunch_if_refused():
                    continue
                self._out.put(None)
                fail("output ended while waiting for %r; output:\n%s\nstderr:\n%s"
                     % (pattern, "\n".join(self.stdout_lines), "\n".join(self.stderr_lines)))
            if match(line):
                return line

    def lines_until(self, pattern, timeout=10.0):
        """Every stdout line up to and including the first one matching
        pattern."""
        seen = []
        want = re.compile(pattern) if isinstance(pattern, str) else pattern

        def record(line):
            seen.append(line)
            return want.search(line)

        self.wait_line(record, timeout)
        return seen

    def next_lines(self, n, timeout=10.0):
        """The next n stdout lines, whatever they are."""
        return [self.wait_line(lambda s: True, timeout) for _ in range(n)]

    def quiet_for(self, seconds):
        """Lines printed during the next `seconds` (consumed)."""
        got = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self._out.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                continue
            if line is None:
                self._out.put(None)
                break
            got.append(line)
        return got

    def wait_exit(self, timeout=10.0):
        while True:
            try:
                code = self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill()
                fail("qlevel did not exit within %.0f s; output:\n%s" % (timeout, "\n".join(self.stdout_lines)))
            for t in self._readers:
                t.join(2)
            if not self._relaunch_if_refused():
                return code

    def signal(self, sig):
        os.kill(self.proc.pid, sig)

    def kill(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()

    # -------------------------------------------------------- the window

    def find_window(self, xvfb, timeout=10.0):
        """The id of the top-level window titled 'qlevel - kitbag'."""
        self.window = wait_window(xvfb, self._ended_before_window, timeout)
        return self.window

    def _ended_before_window(self):
        if self.proc.poll() is None or self._relaunch_if_refused():
            return None
        return ("qlevel exited (%d) before its window appeared; stderr:\n%s"
                % (self.proc.returncode, "\n".join(self.stderr_lines)))

    def close(self, xvfb):
        """Ask the window to close, as a window manager would."""
        wid = self.window or self.find_window(xvfb)
        tool = os.path.join(tools_dir(), "wm_delete")
        x_client(xvfb, [tool, str(wid)])


def read_report(q, n_devices):
    """The next report of a run listing n_devices: (t, [(name, inflight,
    avg), ...])."""
    t = float(REPORT_HEAD.match(q.wait_line(REPORT_HEAD, timeout=10)).group(1))
    rows = []
    for line in q.next_lines(n_devices, timeout=5):
        m = DEVICE_LINE.match(line)
        assert m, "not a device line: %r" % line
        rows.append((m.group(1), int(m.group(2)), float(m.group(3))))
    return t, rows


def start_tracking(xvfb, args=(), fixture=None):
    """qlevel on the X server, its window found and its first sample printed."""
    q = QLevel(args, xvfb=xvfb, fixture=fixture)
    q.find_window(xvfb)
    q.wait_line(REPORT_HEAD, timeout=10)
    return q


def close_with_status_0(xvfb, q):
    q.close(xvfb)
    code = q.wait_exit(10)
    assert code == 0, "exit status %d; stderr: %r" % (code, q.stderr_lines)
    assert q.stderr_lines == [], q.stderr_lines


def wait_window(xvfb, ended, timeout=10.0):
    """The id of the top-level window titled TITLE, once it is there. ended()
    is asked between searches: why the program can no longer show it (it
    exited), or None while it may."""
    require_tool("xdotool")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(TITLE)],
                           env=xvfb.env(), capture_output=True, text=True)
        ids = [int(x) for x in r.stdout.split()]
        if ids:
            return ids[-1]
        why = ended()
        if why:
            fail(why)
        time.sleep(0.05)
    fail("window %r did not appear" % TITLE)


def ended_with(proc):
    """The ended() of wait_window for a program run as a plain Popen."""
    return lambda: (None if proc.poll() is None else
                    "the program exited (%s) before its window appeared" % proc.returncode)


def x_client(xvfb, cmd, **kw):
    """Run an X client tool; retried when the server refused its connection
    (it happens now and then on a loaded machine, see QLevel)."""
    for attempt in range(6):
        r = subprocess.run(cmd, env=xvfb.env(), capture_output=True, **kw)
        err = r.stderr if isinstance(r.stderr, str) else r.stderr.decode("utf-8", "replace")
        refused = "open display" in err.lower()
        if r.returncode == 0 or not refused:
            break
        time.sleep(0.1)
    if r.returncode != 0:
        raise subprocess.CalledProcessError(r.returncode, cmd, r.stdout, r.stderr)
    return r


def xdotool(xvfb, *args):
    require_tool("xdotool")
    return x_client(xvfb, ["xdotool"] + [str(a) for a in args])


def click(xvfb, window, x, y, button=1):
    """Move the pointer to (x, y) in the window and click a button there."""
    xdotool(xvfb, "mousemove", "--window", window, x, y)
    xdotool(xvfb, "click", button)


def click_widget(xvfb, q, box):
    """Click the middle of a widget's box (layout.py) in q's window."""
    click(xvfb, q.window, *layout.centre(box))


def keys(xvfb, window, *names):
    """Give the window the input focus and type key names (xdotool syntax)."""
    xdotool(xvfb, "windowfocus", "--sync", window)
    xdotool(xvfb, "key", "--clearmodifiers", *names)


def type_text(xvfb, window, text):
    xdotool(xvfb, "windowfocus", "--sync", window)
    xdotool(xvfb, "type", "--delay", "20", text)


def xprop(xvfb, window, *args):
    require_tool("xprop")
    return x_client(xvfb, ["xprop", "-id", str(window)] + list(args), text=True).stdout


def capture_window(xvfb, window, png_path):
    """Capture a window with xwd and convert it to PNG with ImageMagick."""
    require_tool("xwd")
    xwd_path = png_path + ".xwd"
    x_client(xvfb, ["xwd", "-silent", "-id", str(window), "-out", xwd_path])
    subprocess.run(["convert", "xwd:" + xwd_path, png_path], check=True)
    os.unlink(xwd_path)
    return png_path


def window_rows(xvfb, window):
    """The inside of a window as rows of (r, g, b) tuples, window coordinates
    (xwd includes the window's border, which is cut off)."""
    require_tool("xwd")
    xwd = x_client(xvfb, ["xwd", "-silent", "-id", str(window)]).stdout
    size = subprocess.run(["identify", "-format", "%w %h", "xwd:-"], input=xwd,
                          capture_output=True, check=True).stdout
    width, height = (int(v) for v in size.split())
    info = x_client(xvfb, ["xwininfo", "-id", str(window)], text=True).stdout
    border = int(re.search(r"Border width: (\d+)", info).group(1))
    raw = subprocess.run(["convert", "xwd:-", "-depth", "8", "rgb:-"], input=xwd,
                         capture_output=True, check=True).stdout
    px = [tuple(raw[i:i + 3]) for i in range(0, width * height * 3, 3)]
    return [px[r * width + border:(r + 1) * width - border]
            for r in range(border, height - border)]


def settled_window_rows(xvfb, window, region=None):
    """window_rows() once two captures in a row agree on the region (x0, y0,
    x1, y1; the whole window without one): the last redraw has landed."""
    def cut(rows):
        if region is None:
            return rows
        x0, y0, x1, y1 = region
        return [row[x0:x1] for row in rows[y0:y1]]
    last = window_rows(xvfb, window)
    for _ in range(25):
        time.sleep(0.2)
        now = window_rows(xvfb, window)
        if cut(now) == cut(last):
            return now
        last = now
    raise AssertionError("the window kept changing")


# ---------------------------------------------------------------- window managers

def wait_for(what, probe, timeout=60):
    """probe()'s first true result within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def start_openbox(xvfb):
    """openbox on the server, once it has taken the screen over. The minute it
    is given is for a loaded machine; it only runs out when openbox fails."""
    require_tool("openbox")
    require_tool("xprop")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=xvfb.env(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    try:
        wait_for("openbox to manage the screen",
                 lambda: "window id" in x_client(
                     xvfb, ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], text=True).stdout)
    except AssertionError:
        stop_process(wm)
        raise
    return wm


def inner_rectangle(xvfb, window):
    """(x, y, width, height) of the window inside its border, in root
    coordinates (xwininfo's upper-left corner is the border's)."""
    info = x_client(xvfb, ["xwininfo", "-id", str(window)], text=True).stdout

    def field(name):
        return int(re.search(r"%s:\s*(-?\d+)" % name, info).group(1))
    border = field("Border width")
    return (field("Absolute upper-left X") + border, field("Absolute upper-left Y") + border,
            field("Width"), field("Height"))


# ---------------------------------------------------------------- PNG decoding

def read_png(path):
    """Decode an 8-bit RGB or RGBA PNG. Returns (width, height, rows) where
    rows[y][x] is an (r, g, b) tuple. Raises ValueError on a malformed file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG signature")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(ctype + body) & 0xffffffff != crc:
            raise ValueError("bad CRC in %r chunk" % ctype)
        if ctype == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise ValueError("unsupported PNG format")
            bpp = 3 if color == 2 else 4
        elif ctype == b"IDAT":
            idat += body
        elif ctype == b"IEND":
            break
        pos += 12 + length
    if width is None:
        raise ValueError("no IHDR")
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, off = [], bytearray(stride), 0
    for _ in range(height):
        ftype, line = raw[off], bytearray(raw[off + 1:off + 1 + stride])
        off += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


# ---------------------------------------------------------------- tiny test runner

def run(cases):
    """Run named test functions, report each, exit 1 if any failed.
    A case may call skip() for the whole file; failures raise AssertionError
    or call fail()."""
    failed = 0
    for fn in cases:
        name = fn.__name__
        try:
            fn()
            print("ok   " + name, flush=True)
        except AssertionError as e:
            failed += 1
            print("FAIL %s: %s" % (name, e), flush=True)
        except SystemExit as e:
            if e.code == SKIP:
                raise
            failed += 1
            print("FAIL %s (exit %s)" % (name, e.code), flush=True)
    sys.exit(1 if failed else 0)
