# SPDX-License-Identifier: MIT
"""The whole window of qlevel.exe under Wine against the Linux binary's, pixel
by pixel outside text.

Both take "--screenshot" of their fresh window with the counter file
unavailable (Linux: unreadable fixture; Wine: started from C: without a Z:
drive), so both show "not available"; the pointer rests off the window. The
same portable code draws both, through real Xlib on Xvfb and through the
backend under Wine, so outside text at most MAX_DIFFERING pixels may differ,
in the flat look and in two themes (one dark, one light).

The mask: text is the one difference the two builds must have (misc-fixed
against the Windows build's fixed-pitch face, FONTS). Each text the window
shows is masked by the rectangle where either font puts it, worked out from
the layout the same way the widgets place their text: its anchor (left edge,
centre or right edge) and baseline, from the widget's rectangle, its inset
and the font's ascent and descent; its length in characters times the font's
advance; one pixel more on each side for the rasteriser's edge. Nothing else
is masked: frames, corners, shadows, cards, fills, grid and axes count.

Environment: that of qlevel_wine.py."""

import collections
import math
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import layout  # noqa: E402
from qlevel_wine import (NOT_AVAILABLE, WineDisplay, WineRun, harness,  # noqa: E402
                         linux_unreadable, park_pointer, require_private_drives)

MAX_DIFFERING = 40
LOOKS = {"flat": [], "nord": ["--theme", "nord"], "github-light": ["--theme", "github-light"]}

Font = collections.namedtuple("Font", "advance ascent descent")
# "-misc-fixed-medium-r-normal--13-*" in each build.
FONTS = {
    "misc-fixed 6x13 (Xlib)": Font(6, 11, 2),
    "the backend's fixed-pitch face for it (Liberation Mono under Wine)": Font(8, 11, 4),
}

# The window's layout (x, y, w, h) and texts on a fresh window without counters.
LABELS = [(layout.TITLE, "qlevel -- IO queue depth monitor"),
          (layout.STATUS, "/proc/diskstats not available"),
          (layout.TOP_LABEL, "Top:"),
          (layout.SUMMARY, "(no samples yet)")]
BUTTONS = [(layout.REFRESH, "Refresh"),
           (layout.STOP, "Stop"),
           (layout.EXAMPLE, "Show example data"),
           (layout.SELFTEST, "Run selftest")]
CHECK = (layout.SHOW_ALL, "Show all")
ENTRY = (layout.ENTRY, "20")
TABLE = layout.TABLE[:2]
HEADER_H = 20
GRAPH = layout.GRAPH
LEGEND = ["total in-flight", "busiest avg depth"]
TICKS = [(k / 5, "0" if k == 0 else "1" if k == 5 else "0.%d" % (2 * k)) for k in range(6)]


def text_insets(rounded):
    """(labels and buttons, entry): the rounded look keeps 14 pixels free
    (0.9 of its radius base of 16, which exceeds both fonts' heights)."""
    return (14, 14) if rounded else (2, 8)


def text_box(font, x, baseline, text):
    """(x0, y0, x1, y1), exclusive ends, of text drawn at (x, baseline)."""
    return (x - 1, baseline - font.ascent - 1, x + len(text) * font.advance + 1,
            baseline + font.descent + 1)


def centred_x(x, w, tw, inset):
    """Where a button puts a caption of width tw."""
    left = x + inset
    if (w - tw) // 2 >= inset:
        left = x + (w - tw) // 2
    if x + w - inset - tw >= x + inset:
        left = min(left, x + w - inset - tw)
    return left


def graph_tick_y(value):
    """The plot spans 6 pixels below the graph's top to 20 + 6 above its
    bottom; the value axis runs from 1 at the top to 0."""
    top, height = GRAPH[1] + 6, GRAPH[3] - 20 - 12
    return top + math.trunc(height * (1.0 - value))


def text_boxes(font, rounded):
    inset, entry_inset = text_insets(rounded)
    boxes = []
    for (x, y, w, h), text in LABELS:
        line_h = font.ascent + font.descent + 2
        boxes.append(text_box(font, x + inset, y + (h - line_h) // 2 + font.ascent, text))
    for (x, y, w, h), text in BUTTONS:
        baseline = y + (h + font.ascent - font.descent) // 2
        boxes.append(text_box(font, centred_x(x, w, len(text) * font.advance, inset), baseline, text))
    (x, y, w, h), text = CHECK
    boxes.append(text_box(font, x + 23, y + (h + font.ascent - font.descent) // 2, text))
    (x, y, w, h), text = ENTRY
    boxes.append(text_box(font, x + entry_inset, y + (h + font.ascent - font.descent) // 2, text))
    cell_x, table_y = TABLE[0] + 2, TABLE[1]
    for text, width in layout.TABLE_COLUMNS:
        baseline = table_y + 1 + (HEADER_H + font.ascent - font.descent - 1) // 2
        boxes.append(text_box(font, cell_x + 5, baseline, text))
        cell_x += width
    plot_x = GRAPH[0] + layout.GRAPH_MIN_LEFT_MARGIN  # wider than any tick label needs
    for value, text in TICKS:
        right = plot_x - 6
        boxes.append(text_box(font, right - len(text) * font.advance, graph_tick_y(value) + 4, text))
    for k, text in enumerate(LEGEND):
        boxes.append(text_box(font, plot_x + 32, GRAPH[1] + 22 + 16 * k, text))
    return boxes


def text_mask(width, height, rounded):
    mask = [bytearray(width) for _ in range(height)]
    for font in FONTS.values():
        for x0, y0, x1, y1 in text_boxes(font, rounded):
            for y in range(max(y0, 0), min(y1, height)):
                mask[y][max(x0, 0):min(x1, width)] = b"\x01" * (min(x1, width) - max(x0, 0))
    return mask


def windows_shot(args):
    display = WineDisplay()
    park_pointer(display)
    run = WineRun()
    try:
        q = run.start(["--screenshot", "shot.png"] + args)
        status = q.wait_exit(90)
        assert status == 0, "status %d, stderr %r" % (status, q.stderr_lines)
        assert q.stdout_lines == [NOT_AVAILABLE], q.stdout_lines
        return harness.read_png(os.path.join(run.dir, "shot.png"))
    finally:
        run.remove()


def linux_shot(args):
    with harness.Xvfb() as x:
        park_pointer(x)
        tmp = tempfile.mkdtemp(prefix="qlevel-linux-shot-")
        try:
            path = os.path.join(tmp, "shot.png")
            q = linux_unreadable(["--screenshot", path] + args, x)
            assert q.wait_exit(30) == 0, q.stderr_lines
            assert q.stdout_lines == [NOT_AVAILABLE], q.stdout_lines
            return harness.read_png(path)
        finally:
            shutil.rmtree(tmp, True)


def differing(win, lin, mask):
    return [(x, y) for y, (wrow, lrow, mrow) in enumerate(zip(win, lin, mask))
            for x, (w, l, m) in enumerate(zip(wrow, lrow, mrow)) if not m and w != l]


def regions(points, win, lin, tile=40, most=12):
    """The differing pixels by 40-pixel tile, largest first, each with one example."""
    tiles = collections.defaultdict(list)
    for x, y in points:
        tiles[(x // tile, y // tile)].append((x, y))
    out = []
    for (tx, ty), pts in sorted(tiles.items(), key=lambda t: -len(t[1]))[:most]:
        x, y = pts[0]
        out.append("  %4d in (%d,%d)-(%d,%d), e.g. (%d,%d): windows %s, linux %s"
                   % (len(pts), tx * tile, ty * tile, tx * tile + tile - 1, ty * tile + tile - 1,
                      x, y, win[y][x], lin[y][x]))
    return out


def test_the_window_outside_text_is_the_linux_one():
    report = []
    for look, args in LOOKS.items():
        win_w, win_h, win = windows_shot(args)
        lin_w, lin_h, lin = linux_shot(args)
        assert (win_w, win_h) == (lin_w, lin_h) == (960, 680), ((win_w, win_h), (lin_w, lin_h))
        mask = text_mask(lin_w, lin_h, rounded=bool(args))
        points = differing(win, lin, mask)
        print("%s: %d pixels differ outside text" % (look, len(points)), flush=True)
        if len(points) > MAX_DIFFERING:
            report.append("%s: %d pixels differ outside text (at most %d may)"
                          % (look, len(points), MAX_DIFFERING))
            report += regions(points, win, lin)
    assert not report, "\n".join(report)


if __name__ == "__main__":
    require_private_drives()
    harness.run([test_the_window_outside_text_is_the_linux_one])
