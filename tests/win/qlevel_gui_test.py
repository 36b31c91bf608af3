# SPDX-License-Identifier: MIT
"""qlevel.exe end to end under Wine, against the Linux binary.

Each run starts qlevel.exe from a folder of its own with a drive list
without Z: (see qlevel_wine.py).

Cases:
  - From a folder on C:, "--screenshot shot.png" prints that the counter file
    is not available, writes the PNG, and the controls sit where the Linux
    binary's screenshot (its counter file unreadable) has them, by probes.
  - "Run selftest" and "Show example data" clicked with xdotool on the Wine
    window print exactly what the Linux binary prints for the same clicks;
    space then goes to the clicked button; WM_CLOSE ends with status 0.
  - A double click on "Show all" toggles it twice and one on "Show example
    data" runs the example twice, on both binaries: the same output, and the
    box unticked after the two toggles (ticked after one more click).
  - From D:, whose \\proc\\diskstats is a fixture, a report follows each quiet
    second and shows the file's counters; "Stop" ends the run.

Environment: that of qlevel_wine.py."""

import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import layout  # noqa: E402
from qlevel_wine import (DOUBLE_CLICK, NOT_AVAILABLE, WineDisplay, WineRun, click_wine,  # noqa: E402
                         grab, harness, linux_screenshot, linux_window_run, require_private_drives,
                         window_tool, wine_window, wine_window_run)

# Centres of the buttons in window (client) coordinates.
SELFTEST = layout.centre(layout.SELFTEST)
EXAMPLE = layout.centre(layout.EXAMPLE)
STOP = layout.centre(layout.STOP)
SHOW_ALL = layout.centre(layout.SHOW_ALL)  # on its caption
# Inside the box of "Show all" (147..162 by 554..569): only the tick draws there.
TICK_AREA = (149, 556, 12, 12)

# Control rectangles (x, y, w, h) whose outlines the layout probes look at.
FRAMED = {
    "graph": layout.GRAPH,
    "table": layout.TABLE,
    "entry": layout.ENTRY,
    "refresh": layout.REFRESH,
    "stop": layout.STOP,
    "example": layout.EXAMPLE,
    "selftest": layout.SELFTEST,
}
# Bands of the labels (x0, y0, x1, y1): ink inside, whatever the font.
LABELS = {
    "title": layout.corners(layout.TITLE),
    "status": layout.corners(layout.STATUS),
    "top": layout.corners(layout.TOP_LABEL),
    "summary": layout.corners(layout.SUMMARY),
}


def edge_probes(x, y, w, h):
    """Points on, just inside and just outside each straight edge of an
    outline, away from the rounded corners and the centred captions."""
    my = y + h // 2
    qx = x + w // 4
    points = []
    for dx in (-1, 0, 1):
        points += [(x + dx, my), (x + w + dx, my)]
    for dy in (-1, 0, 1):
        points += [(qx, y + dy), (qx, y + h + dy)]
    return points


def check_box_probes():
    # The box of "Show all": its left and right edges and both sides of them.
    return [(146, 562), (147, 562), (148, 562), (161, 562), (162, 562), (163, 562)]


def linux_reference():
    """What the Linux binary prints for: start, "Run selftest", "Show example
    data", then space (the example button now has the focus)."""
    with linux_window_run() as (x, q):
        out = {}
        harness.click(x, q.window, *SELFTEST)
        out["selftest"] = q.lines_until(r"^SELFTEST OK \(mock\)$", 15)
        harness.click(x, q.window, *EXAMPLE)
        out["example"] = q.lines_until(r"^example: ok ", 15)
        harness.keys(x, q.window, "space")
        out["space"] = q.lines_until(r"^example: ok ", 15)
    return out


def no_carriage_returns(lines):
    bad = [line for line in lines if "\r" in line]
    assert not bad, "carriage returns in %r" % bad


def test_screenshot_from_c_has_the_linux_layout():
    run = WineRun()
    try:
        q = run.start(["--screenshot", "shot.png"])
        status = q.wait_exit(90)
        assert status == 0, "status %d, stderr %r" % (status, q.stderr_lines)
        assert q.stdout_lines == [NOT_AVAILABLE], q.stdout_lines
        assert q.stderr_lines == ["screenshot written to shot.png"], q.stderr_lines
        win_w, win_h, win = harness.read_png(os.path.join(run.dir, "shot.png"))
    finally:
        run.remove()
    with harness.Xvfb() as x:
        q, (lin_w, lin_h, lin) = linux_screenshot([], x)
        assert q.stdout_lines == [NOT_AVAILABLE], q.stdout_lines
    assert (win_w, win_h) == (lin_w, lin_h) == (960, 680), ((win_w, win_h), (lin_w, lin_h))

    differ = []
    probes = [(name, p) for name, r in FRAMED.items() for p in edge_probes(*r)]
    probes += [("check box", p) for p in check_box_probes()]
    for name, (px, py) in probes:
        if win[py][px] != lin[py][px]:
            differ.append("%s at (%d, %d): windows %s, linux %s" % (name, px, py, win[py][px], lin[py][px]))
    assert not differ, "\n".join(differ)
    # The probes must see the outlines, not only background on both sides.
    background = lin[5][5]
    outlined = sum(1 for _, (px, py) in probes if lin[py][px] != background)
    assert outlined >= len(FRAMED) * 4, "only %d probes on an outline" % outlined

    for name, (x0, y0, x1, y1) in LABELS.items():
        for label, img in (("windows", win), ("linux", lin)):
            ink = sum(1 for yy in range(y0, y1) for xx in range(x0, x1) if img[yy][xx] != background)
            assert ink > 20, "%s label has no text on %s" % (name, label)


def test_buttons_print_what_linux_prints_and_close_ends_with_0():
    want = linux_reference()
    with wine_window_run() as (display, q, origin):
        click_wine(display, q, origin, SELFTEST)
        got = q.lines_until(r"^SELFTEST OK \(mock\)$", 15)
        assert got == want["selftest"], "windows:\n%s\nlinux:\n%s" % ("\n".join(got), "\n".join(want["selftest"]))

        click_wine(display, q, origin, EXAMPLE)
        got = q.lines_until(r"^example: ok ", 15)
        assert got == want["example"], "windows:\n%s\nlinux:\n%s" % ("\n".join(got), "\n".join(want["example"]))

        harness.keys(display, q.window, "space")
        got = q.lines_until(r"^example: ok ", 15)
        assert got == want["space"], "windows:\n%s\nlinux:\n%s" % ("\n".join(got), "\n".join(want["space"]))
    assert q.stderr_lines == [], q.stderr_lines
    no_carriage_returns(q.stdout_lines)


def output_of(q, pattern, count, timeout=15):
    """Lines printed until `count` of them matched pattern (or the timeout),
    and during a quiet second after: a missing or an extra run shows."""
    got = []
    deadline = time.monotonic() + timeout
    while sum(1 for line in got if re.search(pattern, line)) < count and time.monotonic() < deadline:
        got += q.quiet_for(0.2)
    return got + q.quiet_for(1.0)


def double_clicks(q, click, tick_area):
    """What a binary prints and shows for: a double click on "Show all", one
    on "Show example data", then a single click on "Show all". click(at,
    repeat) clicks a window point; tick_area() reads TICK_AREA's pixels."""
    unticked = tick_area()
    out = {}
    click(SHOW_ALL, DOUBLE_CLICK)
    out["show all, double"] = output_of(q, "not available", 2)
    out["ticked"] = tick_area() != unticked
    click(EXAMPLE, DOUBLE_CLICK)
    out["example, double"] = output_of(q, "^example: ok ", 2)
    click(SHOW_ALL, ())
    out["show all, single"] = output_of(q, "not available", 1)
    out["ticked at last"] = tick_area() != unticked
    return out


def test_double_clicks_press_twice_as_on_linux():
    with linux_window_run() as (x, q):
        def click_linux(at, repeat):
            harness.xdotool(x, "mousemove", "--window", q.window, *at)
            harness.xdotool(x, "click", *repeat, 1)

        want = double_clicks(q, click_linux, lambda: grab(x, *TICK_AREA, window=q.window))
    assert want["show all, double"] == [NOT_AVAILABLE] * 2, want
    assert [line.startswith("example: ok ") for line in want["example, double"]].count(True) == 2, want
    assert (want["ticked"], want["ticked at last"]) == (False, True), want

    with wine_window_run() as (display, q, origin):
        area = (origin[0] + TICK_AREA[0], origin[1] + TICK_AREA[1]) + TICK_AREA[2:]
        got = double_clicks(q, lambda at, repeat: click_wine(display, q, origin, at, repeat),
                            lambda: grab(display, *area))
    for step in want:
        assert got[step] == want[step], "%s: windows %r, linux %r" % (step, got[step], want[step])


def test_reports_each_quiet_second_from_a_drive_with_counters():
    drive = tempfile.mkdtemp(prefix="qlevel-drive-d-")
    os.chmod(drive, 0o755)
    os.mkdir(os.path.join(drive, "proc"))
    counters = os.path.join(drive, "proc", "diskstats")

    def write(inflight):
        # Replaced whole, so a sample never reads a half-written file.
        with open(counters + ".new", "w") as f:
            f.write(harness.diskstats_line("sda", inflight=inflight, weighted_ms=1000))
            f.write(harness.diskstats_line("loop0", inflight=9, major=7))
        os.replace(counters + ".new", counters)

    write(2)
    display = WineDisplay()
    run = WineRun(d_drive=drive)
    try:
        q = run.start()
        times = []
        for _ in range(3):
            head = q.wait_line(r"^t=", 60)
            m = harness.REPORT_HEAD.match(head)
            assert m, "report head %r" % head
            times.append(float(m.group(1)))
            assert q.next_lines(1) == ["  sda      in-flight    2  avg depth   0.00"]
        gaps = [b - a for a, b in zip(times, times[1:])]
        assert all(0.95 <= g <= 3.0 for g in gaps), "report times %r" % times
        write(5)
        q.wait_line(r"^t=", 10)
        q.wait_line(r"^t=", 10)  # the first one may have read the file before the rewrite
        assert q.next_lines(1) == ["  sda      in-flight    5  avg depth   0.00"]

        origin = wine_window(display, q)
        click_wine(display, q, origin, STOP)
        q.wait_line(r"^qlevel: stopped after \d+ samples; peak 5 in flight, max avg depth 0\.00$", 15)
        assert q.quiet_for(2.5) == [], "reports after Stop"
        window_tool(display, "close")
        assert q.wait_exit(20) == 0
        no_carriage_returns(q.stdout_lines)
    finally:
        run.remove()
        shutil.rmtree(drive, True)


if __name__ == "__main__":
    require_private_drives()
    harness.run([
        test_screenshot_from_c_has_the_linux_layout,
        test_buttons_print_what_linux_prints_and_close_ends_with_0,
        test_double_clicks_press_twice_as_on_linux,
        test_reports_each_quiet_second_from_a_drive_with_counters,
    ])
