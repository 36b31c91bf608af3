# SPDX-License-Identifier: MIT
"""The window's identity as window managers and tools read it: WM_CLASS,
WM_CLIENT_MACHINE, _NET_WM_PID, the UTF-8 _NET_WM_NAME next to the title,
and the icon as _NET_WM_ICON, the same drawing as the installed PNG. Two
instances on one display are told apart by their process ids."""

import os
import re
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

from harness import xprop  # noqa: E402

ICON_PNG = os.path.join(harness.SOURCE_DIR, "data", "qlevel.png")


def prop_value(xvfb, window, name):
    """The value after '=' of one property, as xprop prints it ('' if unset)."""
    out = xprop(xvfb, window, "-notype", name)
    m = re.match(r"^%s\s*=\s*(.*)$" % re.escape(name), out.strip(), re.S)
    return m.group(1) if m else ""


def icon_images(xvfb, window):
    """_NET_WM_ICON split into {(width, height): [ARGB, ...]}."""
    out = xprop(xvfb, window, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+", "_NET_WM_ICON")
    m = re.match(r"^_NET_WM_ICON\s*=\s*(.*)$", out.strip(), re.S)
    assert m, "no _NET_WM_ICON: %r" % out[:200]
    values = [int(v) for v in m.group(1).split(",")]
    images, pos = {}, 0
    while pos < len(values):
        assert pos + 2 <= len(values), "image header cut short at %d" % pos
        w, h = values[pos], values[pos + 1]
        assert 0 < w <= 256 and 0 < h <= 256, "implausible icon size %dx%d" % (w, h)
        pixels = values[pos + 2:pos + 2 + w * h]
        assert len(pixels) == w * h, "%dx%d image has %d pixels" % (w, h, len(pixels))
        images[(w, h)] = pixels
        pos += 2 + w * h
    return images


def windows_of_class(xvfb, expected):
    """The windows whose class name is qlevel, once there are `expected` of
    them (xdotool's search fails while it finds none)."""
    ids = []
    for _ in range(200):
        try:
            r = harness.xdotool(xvfb, "search", "--classname", "^qlevel$")
            ids = [int(x) for x in r.stdout.split()]
        except subprocess.CalledProcessError:
            ids = []
        if len(ids) >= expected:
            break
        time.sleep(0.05)
    return ids


def test_class_host_pid_and_name():
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x)
        w = q.find_window(x)
        expected = {
            "WM_CLASS": '"qlevel", "Qlevel"',
            "WM_CLIENT_MACHINE": '"%s"' % socket.gethostname(),
            "_NET_WM_PID": str(q.pid),
            "WM_NAME": '"%s"' % harness.TITLE,
        }
        for name, value in expected.items():
            got = prop_value(x, w, name)
            assert got == value, "%s = %r, expected %r" % (name, got, value)
        name = xprop(x, w, "_NET_WM_NAME").strip()
        assert name == '_NET_WM_NAME(UTF8_STRING) = "%s"' % harness.TITLE, name
        q.close(x)
        assert q.wait_exit() == 0


def test_icon_is_the_installed_drawing():
    width, height, rows = harness.read_png(ICON_PNG)
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x)
        images = icon_images(x, q.find_window(x))
        assert sorted(images) == [(16, 16), (48, 48)], sorted(images)
        big = images[(48, 48)]
        assert (width, height) == (48, 48)
        for y in range(48):
            for col in range(48):
                argb = big[y * 48 + col]
                if argb >> 24 == 0:
                    continue  # transparent: the PNG reader drops alpha
                rgb = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
                assert rgb == rows[y][col], "pixel (%d,%d): %06x vs %r" % (col, y, argb, rows[y][col])
        assert big[0] >> 24 == 0, "corner should be transparent: %08x" % big[0]
        # The small image is the same drawing at a third of the size.
        small = images[(16, 16)]
        for y in range(16):
            for col in range(16):
                assert small[y * 16 + col] == big[(3 * y) * 48 + 3 * col], (col, y)
        q.close(x)
        q.wait_exit()


def test_two_instances_told_apart_by_pid():
    with harness.Xvfb() as x:
        first, second = harness.QLevel(xvfb=x), harness.QLevel(xvfb=x)
        ids = windows_of_class(x, 2)
        assert len(ids) == 2, "windows of class qlevel: %r" % ids
        pids = sorted(int(prop_value(x, w, "_NET_WM_PID")) for w in ids)
        assert pids == sorted([first.pid, second.pid]), (pids, first.pid, second.pid)
        first.kill()
        second.kill()


if __name__ == "__main__":
    harness.run([test_class_host_pid_and_name, test_icon_is_the_installed_drawing,
                 test_two_instances_told_apart_by_pid])
