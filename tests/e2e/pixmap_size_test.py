# SPDX-License-Identifier: MIT
"""The X server's pixmaps for the window stay the size of what is drawn: the
layout is 960 x 680 in the top-left corner, so resizing the themed window to
2000 x 1500 or to the largest window X allows, 32767 x 32767, leaves the
program's pixmap bytes (read with the X-Resource extension, through xrestop)
no larger than at the default size, and the run goes on sampling and
answering clicks."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

COUNTERS = "   8       0 sda 10 0 80 5 20 0 160 7 2 30 40 0 0 0 0\n"


def pixmap_bytes(xvfb, pid):
    """The pixmap bytes the server holds for the client with this process id."""
    harness.require_tool("xrestop")
    out = harness.x_client(xvfb, ["xrestop", "-b", "-m", "1"], text=True).stdout
    for block in re.split(r"\n(?=\d+ - )", out):  # one block a client
        if re.search(r"PID:\s*%d\b" % pid, block):
            return int(re.search(r"pixmap bytes\s*:\s*(\d+)", block).group(1))
    raise AssertionError("xrestop does not list process %d:\n%s" % (pid, out))


def settled_pixmap_bytes(xvfb, q):
    """Pixmap bytes once a sample has been drawn and the idle work is done:
    two readings a sample apart that agree."""
    last = None
    for _ in range(10):
        q.wait_line(harness.REPORT_HEAD.pattern, timeout=10)
        now = pixmap_bytes(xvfb, q.pid)
        if now == last and now > 0:
            return now
        last = now
    raise AssertionError("pixmap bytes kept changing: last %s" % last)


def test_resized_windows_keep_the_default_pixmaps():
    xvfb = harness.Xvfb()
    q = harness.QLevel(["--theme", "nord"], xvfb=xvfb, fixture=harness.Fixture(COUNTERS))
    window = q.find_window(xvfb)
    default = settled_pixmap_bytes(xvfb, q)
    assert default >= 960 * 680 * 3, "no retained frame at the default size: %d" % default
    for w, h in ((2000, 1500), (32767, 32767)):
        harness.xdotool(xvfb, "windowsize", window, w, h)
        size = settled_pixmap_bytes(xvfb, q)
        assert q.proc.poll() is None, "the run ended at %dx%d: %s" % (w, h, q.stderr_lines)
        assert size <= default, "%dx%d: %d pixmap bytes, %d at 960x680" % (w, h, size, default)
    # Still answering: a click on "Show example data" runs it.
    harness.click(xvfb, window, 560, 562)
    q.wait_line(r"^example: ok", timeout=10)
    q.kill()


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([test_resized_windows_keep_the_default_pixmaps])
