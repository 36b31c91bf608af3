# SPDX-License-Identifier: MIT
"""The whole window of qlevel.exe under Wine against the Linux binary's, pixel
by pixel outside text.

Both take "--screenshot" of their fresh window with the counter file
unavailable (Linux: unreadable fixture; Wine: started from C: without a Z:
drive), so both show "not available"; the pointer rests off the window. The
same portable code draws both, through real Xlib on Xvfb and through the
backend under Wine, so outside text at most MAX_DIFFERING pixels may differ,
in the flat look and in three themes (two dark, one light).

Then the states a user reaches, each read off the screen once two captures in
a row agree, with the pointer parked off the window unless it says otherwise:
after "Show example data" (the series drawn at width 2, the table's rows
filled), the pointer resting on the graph (the dashed crosshair and its
readout), and the window resized larger and back to its size (the readout
stays: the graph keeps the pointer's last place in the plot).

The same states under Wine once more with MOTH_WHOLE_BLIT=1, where every
flush copies the whole back buffer to the window rather than what was drawn
since the last one: the two windows must be the same, pixel for pixel, text
and all.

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
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import layout  # noqa: E402
from qlevel_wine import (NOT_AVAILABLE, WineDisplay, WineRun, click_wine, grab,  # noqa: E402
                         harness, linux_screenshot, linux_window_run, park_pointer,
                         require_private_drives, window_tool, wine_window_run)

MAX_DIFFERING = 40
LOOKS = {"flat": [], "nord": ["--theme", "nord"], "github-light": ["--theme", "github-light"],
         "dracula": ["--theme", "dracula"]}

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


def label_and_control_boxes(font, rounded, labels):
    """The text of the labels given and of the controls row, whose texts do
    not change."""
    inset, entry_inset = text_insets(rounded)
    boxes = []
    for (x, y, w, h), text in labels:
        line_h = font.ascent + font.descent + 2
        boxes.append(text_box(font, x + inset, y + (h - line_h) // 2 + font.ascent, text))
    for (x, y, w, h), text in BUTTONS:
        baseline = y + (h + font.ascent - font.descent) // 2
        boxes.append(text_box(font, centred_x(x, w, len(text) * font.advance, inset), baseline, text))
    (x, y, w, h), text = CHECK
    boxes.append(text_box(font, x + 23, y + (h + font.ascent - font.descent) // 2, text))
    (x, y, w, h), text = ENTRY
    boxes.append(text_box(font, x + entry_inset, y + (h + font.ascent - font.descent) // 2, text))
    return boxes


def text_boxes(font, rounded):
    boxes = label_and_control_boxes(font, rounded, LABELS)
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


# ---- the window after "Show example data" -----------------------------------

# What the example's eight samples put in the labels and the table's rows.
EXAMPLE_LABELS = [(layout.TITLE, "qlevel -- IO queue depth monitor"),
                  (layout.STATUS, "sample 8: sda 0 / 0.10, sdb 0 / 0.00"),
                  (layout.TOP_LABEL, "Top:"),
                  (layout.SUMMARY, "mock: 8 samples; peak 15 in flight, max avg depth 4.20")]
EXAMPLE_ROWS = [("sda", "0", "0.10", ".:-*@=:."), ("sdb", "0", "0.00", "..-+@-:.")]
ROW_H = 18
# The two series and the item labels (every tenth sample is labelled).
TOTAL_IN_FLIGHT = [0, 1, 4, 10, 15, 7, 2, 0]
BUSIEST_AVG = [0.0, 0.5, 1.2, 2.8, 4.2, 1.8, 0.6, 0.1]
SERIES = [("total in-flight", TOTAL_IN_FLIGHT), ("busiest avg depth", BUSIEST_AVG)]
# Where the pointer rests on the graph: inside the plot, clear of the legend.
HOVER = (400, 200)
# The larger size of the resize.
LARGER = (1100, 780)


def fmt(v):
    """The graph's value text: two decimals without trailing zeros, never "-0"."""
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


class Plot:
    """The graph's plot with the example's data: its edges, the value range
    (padded by 6 per cent of the spread) and its grid steps."""

    def __init__(self):
        values = [v for _, vs in SERIES for v in vs]
        pad = (max(values) - min(values)) * 0.06 + 1e-9
        self.min, self.max = min(values) - pad, max(values) + pad
        self.span = self.max - self.min
        self.px = GRAPH[0] + layout.GRAPH_MIN_LEFT_MARGIN
        self.pw = GRAPH[2] - layout.GRAPH_MIN_LEFT_MARGIN - 8
        self.pt = GRAPH[1] + 6
        self.ph = GRAPH[3] - 20 - 12
        self.item_w = self.pw / len(TOTAL_IN_FLIGHT)
        e = self.span / 6
        p = 10 ** math.floor(math.log10(e))
        r = e / p
        d = p if r < 1.5 else 2 * p if r < 3.5 else 5 * p if r < 7.5 else 10 * p
        self.ticks = []
        t = math.ceil(self.min / d) * d
        while t <= self.max:
            self.ticks.append(t)
            t += d

    def y(self, v):
        return self.pt + math.trunc(self.ph * ((self.max - v) / self.span))

    def x(self, i):
        return self.px + math.trunc((i + 0.5) * self.item_w)

    def readout(self, hx, hy):
        """The hover readout's text for the pointer at (hx, hy)."""
        j = math.floor((hx - self.px) / self.item_w)
        out = ("%ds" % j) if j % 10 == 0 else ""
        out += "  v=" + fmt(self.max - self.span * ((hy - self.pt) / self.ph))
        for name, values in SERIES:
            out += "  %s %s" % (name, fmt(values[j]))
        return out


def example_text_boxes(font, rounded, hover):
    """The text of the window after "Show example data"; with hover, the
    pointer at HOVER adds the readout, whose box follows the text's width."""
    boxes = label_and_control_boxes(font, rounded, EXAMPLE_LABELS)
    rise = font.ascent - font.descent
    rows = [[title for title, _ in layout.TABLE_COLUMNS]] + [list(r) for r in EXAMPLE_ROWS]
    for k, cells in enumerate(rows):
        if k == 0:
            baseline = TABLE[1] + 1 + (HEADER_H + rise - 1) // 2
        else:
            baseline = TABLE[1] + HEADER_H + (k - 1) * ROW_H + 2 + (ROW_H + rise) // 2
        cell_x = TABLE[0] + 2
        for text, (_, width) in zip(cells, layout.TABLE_COLUMNS):
            boxes.append(text_box(font, cell_x + 5, baseline, text))
            cell_x += width
    plot = Plot()
    for t in plot.ticks:
        text = fmt(t)
        boxes.append(text_box(font, plot.px - 6 - len(text) * font.advance, plot.y(t) + 4, text))
    pb = plot.pt + plot.ph
    for i in range(0, len(TOTAL_IN_FLIGHT), 10):
        text = "%ds" % i
        boxes.append(text_box(font, plot.x(i) - len(text) * font.advance // 2, pb + 16, text))
    for k, (name, values) in enumerate(SERIES):
        boxes.append(text_box(font, plot.px + 32, GRAPH[1] + 22 + 16 * k,
                              "%s %s" % (name, fmt(values[-1]))))
    if hover:
        text = plot.readout(*HOVER)
        box_x = lambda tw: min(HOVER[0] + 12, plot.px + plot.pw - tw - 10)  # noqa: E731
        tw = len(text) * font.advance
        boxes.append(text_box(font, box_x(tw) + 4, GRAPH[1] + 24, text))
        # The box is as wide as its text: between the right edges it has in
        # the two fonts lie its edges in one and the plot in the other.
        rights = sorted(box_x(w) + w + 8 for w in (len(text) * f.advance for f in FONTS.values()))
        boxes.append((rights[0], GRAPH[1] + 12, rights[-1] + 1, GRAPH[1] + 29))
    return boxes


def text_mask(width, height, rounded, boxes_of=text_boxes):
    mask = [bytearray(width) for _ in range(height)]
    for font in FONTS.values():
        for x0, y0, x1, y1 in boxes_of(font, rounded):
            for y in range(max(y0, 0), min(y1, height)):
                mask[y][max(x0, 0):min(x1, width)] = b"\x01" * (min(x1, width) - max(x0, 0))
    return mask


def windows_shot(args, rest=None):
    """The screenshot of a fresh window, the pointer parked off it or, with
    rest, resting at that screen point as the window appears."""
    display = WineDisplay()
    if rest:
        harness.xdotool(display, "mousemove", *rest)
    else:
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


def linux_shot(args, rest=None):
    with harness.Xvfb() as x:
        if rest:
            harness.xdotool(x, "mousemove", *rest)
        else:
            park_pointer(x)
        q, png = linux_screenshot(args, x)
        assert q.stdout_lines == [NOT_AVAILABLE], q.stdout_lines
        return png


def differing(win, lin, mask):
    return [(x, y) for y, (wrow, lrow, mrow) in enumerate(zip(win, lin, mask))
            for x, (w, l, m) in enumerate(zip(wrow, lrow, mrow)) if not m and w != l]


def regions(points, win, lin, tile=40, most=12, names=("windows", "linux")):
    """The differing pixels by 40-pixel tile, largest first, each with one example."""
    tiles = collections.defaultdict(list)
    for x, y in points:
        tiles[(x // tile, y // tile)].append((x, y))
    out = []
    for (tx, ty), pts in sorted(tiles.items(), key=lambda t: -len(t[1]))[:most]:
        x, y = pts[0]
        out.append("  %4d in (%d,%d)-(%d,%d), e.g. (%d,%d): %s %s, %s %s"
                   % (len(pts), tx * tile, ty * tile, tx * tile + tile - 1, ty * tile + tile - 1,
                      x, y, names[0], win[y][x], names[1], lin[y][x]))
    return out


def settled(capture):
    """capture() once two captures in a row agree: the last redraw has landed."""
    last = capture()
    for _ in range(50):
        time.sleep(0.2)
        now = capture()
        if now == last:
            return now
        last = now
    raise AssertionError("the window kept changing")


# The states user_states() reaches, and whether the readout shows in them:
# the graph keeps the pointer's last place in the plot after it has left.
STATES = {"example": False, "hover": True, "resized": True}


def user_states(show_example, point, park, resize, capture):
    """The window's rows in each state a user reaches from the fresh window:
    show_example() clicks the button and waits for its report, point(x, y)
    rests the pointer at a window point, park() moves it off the window,
    resize(w, h) sizes the window's inside."""
    shots = {}
    show_example()
    park()
    shots["example"] = settled(capture)
    point(*HOVER)
    shots["hover"] = settled(capture)
    park()
    resize(*LARGER)
    settled(capture)
    resize(960, 680)
    shots["resized"] = settled(capture)
    return shots


def linux_states(args):
    with linux_window_run(args) as (x, q):
        def show_example():
            harness.click(x, q.window, *layout.centre(layout.EXAMPLE))
            q.lines_until(r"^example: ok ", 15)

        return user_states(show_example,
                           lambda px, py: harness.xdotool(x, "mousemove", "--window", q.window, px, py),
                           lambda: park_pointer(x),
                           lambda w, h: harness.xdotool(x, "windowsize", q.window, w, h),
                           lambda: harness.window_rows(x, q.window)[:680])


def windows_states(args, env=None):
    with wine_window_run(args, env) as (display, q, origin):
        def show_example():
            click_wine(display, q, origin, layout.centre(layout.EXAMPLE))
            q.lines_until(r"^example: ok ", 15)

        def point(px, py):
            harness.xdotool(display, "mousemove", origin[0] + px, origin[1] + py)

        return user_states(show_example, point, lambda: park_pointer(display),
                           lambda w, h: window_tool(display, "size %d %d" % (w, h)),
                           lambda: grab(display, origin[0], origin[1], 960, 680))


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


def test_the_states_a_user_reaches_are_the_linux_ones():
    report = []
    for look, args in LOOKS.items():
        win = windows_states(args)
        lin = linux_states(args)
        for state, hover in STATES.items():
            assert len(lin[state]) == len(win[state]) == 680, state
            assert {len(row) for row in lin[state] + win[state]} == {960}, state
            mask = text_mask(960, 680, bool(args),
                             lambda font, rounded: example_text_boxes(font, rounded, hover))
            points = differing(win[state], lin[state], mask)
            print("%s, %s: %d pixels differ outside text" % (look, state, len(points)), flush=True)
            if len(points) > MAX_DIFFERING:
                report.append("%s, %s: %d pixels differ outside text (at most %d may)"
                              % (look, state, len(points), MAX_DIFFERING))
                report += regions(points, win[state], lin[state])
    assert not report, "\n".join(report)


def windows_origin(args):
    """Where the client area of qlevel.exe's window appears on the screen."""
    with wine_window_run(args) as (_, _, origin):
        return origin


def linux_origin(args):
    with linux_window_run(args) as (x, q):
        return harness.inner_rectangle(x, q.window)[:2]


def test_a_pointer_resting_where_the_window_appears_is_no_motion():
    # X reports motion only when the pointer moves: a window mapped under a
    # resting pointer shows no crosshair and no readout, the same pixels as
    # with the pointer off it.
    report = []
    for look in ("flat", "nord"):
        args = LOOKS[look]
        rest_win = tuple(o + h for o, h in zip(windows_origin(args), HOVER))
        rest_lin = tuple(o + h for o, h in zip(linux_origin(args), HOVER))
        win_w, win_h, win = windows_shot(args, rest_win)
        lin_w, lin_h, lin = linux_shot(args, rest_lin)
        _, _, parked = linux_shot(args)
        assert (win_w, win_h) == (lin_w, lin_h) == (960, 680), ((win_w, win_h), (lin_w, lin_h))
        assert lin == parked, "the X build drew something for a pointer that did not move"
        points = differing(win, lin, text_mask(lin_w, lin_h, rounded=bool(args)))
        print("%s, pointer resting at %r: %d pixels differ outside text"
              % (look, HOVER, len(points)), flush=True)
        if len(points) > MAX_DIFFERING:
            report.append("%s: %d pixels differ outside text (at most %d may)"
                          % (look, len(points), MAX_DIFFERING))
            report += regions(points, win, lin)
    assert not report, "\n".join(report)


# Keys on the focused graph after "Show example data": zoom in, pan right
# with the main arrows, back left with the keypad's (Num Lock off), and
# right again with the keypad's.
ZOOM_KEYS = ["plus"] * 3
MAIN_RIGHT = ["Right"] * 2
KEYPAD_LEFT = ["KP_Left"] * 2
KEYPAD_RIGHT = ["KP_Right"] * 2


def keypad_states(show_example, focus_graph, press, capture):
    """The window zoomed, panned by the main keys, back by the keypad's and
    panned again by the keypad's."""
    show_example()
    focus_graph()
    shots = []
    for keys in (ZOOM_KEYS, MAIN_RIGHT, KEYPAD_LEFT, KEYPAD_RIGHT):
        press(keys)
        shots.append(settled(capture))
    return shots


def linux_keypad(args):
    with linux_window_run(args) as (x, q):
        def show_example():
            harness.click(x, q.window, *layout.centre(layout.EXAMPLE))
            q.lines_until(r"^example: ok ", 15)

        def focus_graph():
            harness.click(x, q.window, *HOVER)
            park_pointer(x)

        return keypad_states(show_example, focus_graph, lambda k: harness.keys(x, q.window, *k),
                             lambda: harness.window_rows(x, q.window)[:680])


def windows_keypad(args):
    with wine_window_run(args) as (display, q, origin):
        def show_example():
            click_wine(display, q, origin, layout.centre(layout.EXAMPLE))
            q.lines_until(r"^example: ok ", 15)

        def focus_graph():
            click_wine(display, q, origin, HOVER)
            park_pointer(display)

        return keypad_states(show_example, focus_graph,
                             lambda k: harness.keys(display, q.window, *k),
                             lambda: grab(display, origin[0], origin[1], 960, 680))


def pixels_apart(a, b):
    return sum(p != r for arow, brow in zip(a, b) for p, r in zip(arow, brow))


def test_the_keypad_arrows_pan_the_graph_as_the_main_ones():
    report = []
    for build, states in (("X", linux_keypad), ("Windows", windows_keypad)):
        zoomed, right, keypad_left, keypad_right = states([])
        moved = pixels_apart(zoomed, right)
        back, again = pixels_apart(keypad_left, zoomed), pixels_apart(keypad_right, right)
        print("%s: Right x2 moved %d pixels of the zoomed graph; then KP_Left x2 left %d "
              "pixels unlike the zoomed graph, KP_Right x2 %d unlike Right x2"
              % (build, moved, back, again), flush=True)
        if not moved or back or again:
            report.append("%s: the keypad's arrows do not pan as the main ones (%d, %d pixels "
                          "apart)" % (build, back, again))
    assert not report, "\n".join(report)


def test_the_window_copying_what_changed_is_the_one_copying_all():
    report = []
    no_mask = [bytearray(960)] * 680
    for look, args in LOOKS.items():
        damage = windows_states(args)
        whole = windows_states(args, {"MOTH_WHOLE_BLIT": "1"})
        for state in STATES:
            points = differing(damage[state], whole[state], no_mask)
            print("%s, %s: %d pixels differ from the whole copy" % (look, state, len(points)),
                  flush=True)
            if points:
                report.append("%s, %s: %d pixels differ from the whole copy"
                              % (look, state, len(points)))
                report += regions(points, damage[state], whole[state],
                                  names=("damage copied", "whole copied"))
    assert not report, "\n".join(report)


if __name__ == "__main__":
    require_private_drives()
    harness.run([test_the_window_outside_text_is_the_linux_one,
                 test_the_states_a_user_reaches_are_the_linux_ones,
                 test_a_pointer_resting_where_the_window_appears_is_no_motion,
                 test_the_keypad_arrows_pan_the_graph_as_the_main_ones,
                 test_the_window_copying_what_changed_is_the_one_copying_all])
