# SPDX-License-Identifier: MIT
"""The real binary on X servers short of fonts. An Xvfb whose font path is an
empty directory still has the fonts built into the server ("fixed",
"cursor", "6x13"), but not the one qlevel asks for: the run says once on
standard error that it draws with fixed, and goes on. With the built-ins
taken off the path too (a server started with -noreset keeps the path a
client set), no font loads at all: the run says so on standard error and
ends with status 1 without ever mapping its window."""

import ctypes
import ctypes.util
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

STYLE_FONT = "-misc-fixed-medium-r-normal--13-*"
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CREATE_NOTIFY = 16
MAP_NOTIFY = 19


class XClient:
    """A connection of the test's own, through libX11: font loads, the font
    path, and the windows that appear on the root."""

    def __init__(self, xvfb):
        name = ctypes.util.find_library("X11")
        if not name:
            harness.skip("libX11 not found for the test's own X client")
        self.x = ctypes.CDLL(name)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XLoadQueryFont.restype = ctypes.c_void_p
        self.x.XLoadQueryFont.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.x.XFreeFont.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XSetFontPath.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                                        ctypes.c_int]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.d = self.x.XOpenDisplay(xvfb.display.encode())
        assert self.d, "cannot open %s" % xvfb.display

    def loads(self, font):
        f = self.x.XLoadQueryFont(self.d, font.encode())
        if f:
            self.x.XFreeFont(self.d, f)
        return bool(f)

    def set_font_path(self, directory):
        path = (ctypes.c_char_p * 1)(directory.encode())
        self.x.XSetFontPath(self.d, path, 1)
        self.x.XSync(self.d, 0)

    def watch_root(self):
        self.x.XSelectInput(self.d, self.x.XDefaultRootWindow(self.d), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.d, 0)

    def event_types(self):
        """The types of the events that arrived since watch_root."""
        self.x.XSync(self.d, 0)
        event = ctypes.create_string_buffer(192)  # sizeof(XEvent)
        types = []
        while self.x.XPending(self.d):
            self.x.XNextEvent(self.d, event)
            types.append(ctypes.c_int.from_buffer(event).value)
        return types


def empty_font_dir():
    """A font directory that the server accepts and that holds no font."""
    d = harness.tmpdir("qlevel-fonts-")
    with open(os.path.join(d, "fonts.dir"), "w") as f:
        f.write("0\n")
    os.chmod(d, 0o755)
    return d


def test_built_in_fixed_is_used_and_said_once():
    with harness.Xvfb(args=["-fp", harness.tmpdir("qlevel-no-fonts-")]) as x:
        own = XClient(x)
        assert own.loads("fixed"), "the server lacks its built-in fixed"
        assert not own.loads(STYLE_FONT), "the server has the style font: nothing to fall back from"
        q = harness.QLevel(xvfb=x)
        q.find_window(x)
        q.wait_line(harness.REPORT_HEAD, timeout=15)
        q.wait_line(harness.REPORT_HEAD, timeout=15)
        q.close(x)
        code = q.wait_exit(15)
        assert code == 0, "exit status %d" % code
        assert q.stderr_lines == ["Failed to load font %s; drawing with fixed" % STYLE_FONT], \
            q.stderr_lines
        assert not any("font" in line for line in q.stdout_lines), q.stdout_lines


def test_no_font_at_all_ends_with_status_1_unmapped():
    with harness.Xvfb(args=["-noreset"]) as x:
        own = XClient(x)
        own.set_font_path(empty_font_dir())
        for font in ("fixed", "cursor", STYLE_FONT):
            assert not own.loads(font), "%s still loads" % font
        own.watch_root()
        q = harness.QLevel(xvfb=x)
        code = q.wait_exit(15)
        assert code == 1, "exit status %d" % code
        assert q.stderr_lines == [
            "Failed to load any font (tried: %s, fixed, helvetica)" % STYLE_FONT], q.stderr_lines
        assert q.stdout_lines == [], q.stdout_lines
        types = own.event_types()
        assert CREATE_NOTIFY in types, "the watch saw no window created: %r" % types
        assert MAP_NOTIFY not in types, "the window was mapped"


if __name__ == "__main__":
    harness.run([test_built_in_fixed_is_used_and_said_once,
                 test_no_font_at_all_ends_with_status_1_unmapped])
