# SPDX-License-Identifier: MIT
"""The window in every look: the program's own screenshot without a theme and
with each of the twelve themes (window background, title text), the example
data visible in the table, and a themed window that is unmapped while it
tracks, or is larger than the screen, going on working."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import REPORT_HEAD, click_widget, close_with_status_0, start_tracking  # noqa: E402

W, H = layout.WINDOW[2:]
TITLE = layout.TITLE

# Theme id -> (window background, text colour).
THEMES = {
    None: ((255, 255, 255), (20, 20, 20)),
    "github-dark": ((0x0d, 0x11, 0x17), (0xe6, 0xed, 0xf3)),
    "one-dark": ((0x28, 0x2c, 0x34), (0xab, 0xb2, 0xbf)),
    "dracula": ((0x28, 0x2a, 0x36), (0xf8, 0xf8, 0xf2)),
    "monokai": ((0x27, 0x28, 0x22), (0xf8, 0xf8, 0xf2)),
    "tokyo-night": ((0x1a, 0x1b, 0x26), (0xc0, 0xca, 0xf5)),
    "catppuccin-mocha": ((0x1e, 0x1e, 0x2e), (0xcd, 0xd6, 0xf4)),
    "nord": ((0x2e, 0x34, 0x40), (0xec, 0xef, 0xf4)),
    "solarized-dark": ((0x00, 0x2b, 0x36), (0x93, 0xa1, 0xa1)),
    "gruvbox-dark": ((0x28, 0x28, 0x28), (0xeb, 0xdb, 0xb2)),
    "github-light": ((0xff, 0xff, 0xff), (0x1f, 0x23, 0x28)),
    "catppuccin-latte": ((0xef, 0xf1, 0xf5), (0x4c, 0x4f, 0x69)),
    "solarized-light": ((0xfd, 0xf6, 0xe3), (0x58, 0x6e, 0x75)),
}

# Margin pixels far from every card and its shadow.
MARGIN_POINTS = [(3, 3), (W - 4, 3), (3, H - 4), (W - 4, H - 4)]




def count_colour(rows, rect, colour):
    x0, y0, w, h = rect
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if rows[y][x] == colour)


def test_screenshots_with_no_theme_and_each_theme():
    out = harness.tmpdir("qlevel-themes-")
    with harness.Xvfb() as x:
        for theme, (bg, fg) in THEMES.items():
            path = os.path.join(out, "%s.png" % (theme or "none"))
            args = ["--screenshot", path] + (["--theme", theme] if theme else [])
            q = harness.QLevel(args, xvfb=x)
            code = q.wait_exit(15)
            assert code == 0, "%s: status %d, stderr %r" % (theme, code, q.stderr_lines)
            width, height, rows = harness.read_png(path)
            assert (width, height) == (W, H), (theme, width, height)
            for px, py in MARGIN_POINTS:
                assert rows[py][px] == bg, "%s: (%d,%d) is %r, not %r" % (
                    theme, px, py, rows[py][px], bg)
            text = count_colour(rows, TITLE, fg)
            assert text > 100, "%s: %d title text pixels" % (theme, text)


def window_rgb(x, window, rect):
    """A rectangle of a window as rows of (r, g, b), through xwd and ImageMagick."""
    xwd = subprocess.run(["xwd", "-silent", "-id", str(window)], env=x.env(),
                         capture_output=True, check=True).stdout
    crop = "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1])
    raw = subprocess.run(["convert", "xwd:-", "-crop", crop, "rgb:-"], input=xwd,
                         capture_output=True, check=True).stdout
    w = rect[2]
    return [[tuple(raw[(y * w + i) * 3:(y * w + i) * 3 + 3]) for i in range(w)]
            for y in range(rect[3])]


def text_rows(rows, fg):
    return [y for y, row in enumerate(rows) if fg in row]


def test_example_data_is_visible_in_the_table():
    # Table at (20, 300): a 20-pixel header, then rows of 18 pixels from y 322.
    table = layout.TABLE
    fg = THEMES[None][1]
    with harness.Xvfb() as x:
        q = start_tracking(x)
        click_widget(x, q, layout.EXAMPLE)
        q.lines_until(r"^example: ok")
        rows = window_rgb(x, q.window, table)
        lines = text_rows(rows, fg)
        body = [y for y in lines if y >= 22]
        assert body, "no text in the table body"
        assert min(body) < 22 + 18 and max(body) < 22 + 2 * 18, body  # two rows: sda, sdb
        close_with_status_0(x, q)


def test_themed_window_unmapped_while_tracking_keeps_running():
    with harness.Xvfb() as x:
        q = start_tracking(x, ["--theme", "dracula"])
        harness.xdotool(x, "windowunmap", "--sync", q.window)
        got = q.quiet_for(3.5)
        assert sum(1 for line in got if REPORT_HEAD.match(line)) >= 2, got
        harness.xdotool(x, "windowmap", "--sync", q.window)
        q.wait_line(REPORT_HEAD, timeout=5)
        click_widget(x, q, layout.EXAMPLE)
        q.lines_until(r"^example: ok")
        close_with_status_0(x, q)


def test_themed_window_larger_than_the_screen_keeps_running():
    with harness.Xvfb(width=800, height=600) as x:
        q = start_tracking(x, ["--theme", "nord", "--geometry", "1200x900"])
        for _ in range(3):
            q.wait_line(REPORT_HEAD, timeout=5)
        click_widget(x, q, layout.EXAMPLE)
        q.lines_until(r"^example: ok")
        harness.xdotool(x, "mousemove", "--window", q.window, 480, 160)  # redraws
        click_widget(x, q, layout.SELFTEST)
        q.lines_until(r"^SELFTEST OK$")
        close_with_status_0(x, q)


if __name__ == "__main__":
    harness.run([
        test_screenshots_with_no_theme_and_each_theme,
        test_example_data_is_visible_in_the_table,
        test_themed_window_unmapped_while_tracking_keeps_running,
        test_themed_window_larger_than_the_screen_keeps_running,
    ])
