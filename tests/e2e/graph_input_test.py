# SPDX-License-Identifier: MIT
"""Pointer and key input to the graph of the real binary: the wheel zooms and
a button-1 drag pans the view, "r" resets it, and the keypad's arrows and
Home (Num Lock off, as X names them: KP_Left, KP_Home...) do what the main
ones do. The view is observed in the
graph's pixels (the example data is shown, so nothing else changes them);
the pointer ends at the same place for every capture, so the hover
crosshair is the same too. Whatever the view, nothing is drawn outside the
graph's rectangle."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import click_widget, close_with_status_0, start_tracking  # noqa: E402

GRAPH = layout.GRAPH
PLOT_POINT = (480, 160)     # inside the plot area


def graph_pixels(x, q):
    """The graph's rectangle of the window as raw RGB bytes."""
    harness.require_tool("xwd")
    xwd = subprocess.run(["xwd", "-silent", "-id", str(q.window)], env=x.env(),
                         capture_output=True, check=True).stdout
    crop = "%dx%d+%d+%d" % (GRAPH[2], GRAPH[3], GRAPH[0], GRAPH[1])
    return subprocess.run(["convert", "xwd:-", "-crop", crop, "rgb:-"], input=xwd,
                          capture_output=True, check=True).stdout


def settled(x, q):
    """The graph once two captures in a row agree (the redraw has happened)."""
    time.sleep(0.2)
    last = graph_pixels(x, q)
    for _ in range(20):
        time.sleep(0.15)
        now = graph_pixels(x, q)
        if now == last:
            return now
        last = now
    raise AssertionError("the graph kept changing")


def point_at_plot(x, q):
    harness.xdotool(x, "mousemove", "--window", q.window, *PLOT_POINT)


def wheel_up(x, q):
    point_at_plot(x, q)
    harness.xdotool(x, "click", 4)


def drag_left(x, q, pixels):
    point_at_plot(x, q)
    harness.xdotool(x, "mousedown", 1)
    harness.xdotool(x, "mousemove", "--window", q.window, PLOT_POINT[0] - pixels, PLOT_POINT[1])
    harness.xdotool(x, "mouseup", 1)
    point_at_plot(x, q)


def test_wheel_and_drag_change_the_view_and_r_resets_it():
    with harness.Xvfb() as x:
        q = start_tracking(x)
        click_widget(x, q, layout.EXAMPLE)  # eight items; tracking stops, so the data stays
        q.lines_until(r"^example: ok")
        point_at_plot(x, q)
        whole = settled(x, q)

        wheel_up(x, q)
        zoomed = settled(x, q)
        assert zoomed != whole, "the wheel did not zoom"
        harness.keys(x, q.window, "r")  # the wheel press focused the graph
        assert settled(x, q) == whole, "r did not restore the whole view"

        wheel_up(x, q)
        wheel_up(x, q)
        zoomed_twice = settled(x, q)
        drag_left(x, q, 200)
        assert settled(x, q) != zoomed_twice, "the drag did not pan"
        harness.keys(x, q.window, "r")
        assert settled(x, q) == whole
        close_with_status_0(x, q)


def test_keypad_arrows_and_home_act_as_the_main_ones():
    with harness.Xvfb() as x:
        q = start_tracking(x)
        click_widget(x, q, layout.EXAMPLE)
        q.lines_until(r"^example: ok")
        point_at_plot(x, q)
        whole = settled(x, q)
        harness.click(x, q.window, *PLOT_POINT)  # focuses the graph
        harness.keys(x, q.window, "plus", "plus", "plus")
        zoomed = settled(x, q)
        harness.keys(x, q.window, "Right", "Right")
        panned = settled(x, q)
        assert panned != zoomed, "Right did not pan"
        harness.keys(x, q.window, "KP_Left", "KP_Left")
        assert settled(x, q) == zoomed, "KP_Left did not pan back as Left does"
        harness.keys(x, q.window, "KP_Right", "KP_Right")
        assert settled(x, q) == panned, "KP_Right did not pan as Right does"
        harness.keys(x, q.window, "KP_Home")
        assert settled(x, q) == whole, "KP_Home did not restore the whole view"
        close_with_status_0(x, q)


def outside_graph(rows):
    """Every pixel of the window outside the graph's rectangle (its outline
    included), with its place."""
    x1, y1, x2, y2 = layout.corners(GRAPH)
    return [(xx, y, rgb) for y, row in enumerate(rows) for xx, rgb in enumerate(row)
            if not (x1 <= xx <= x2 and y1 <= y <= y2)]


def test_nothing_is_drawn_outside_the_graph():
    # The zoom keys and a drag leave items partly in view at both ends of the
    # plot; none of their lines or ticks may land beside the graph, where
    # nothing redraws. The flat look and a themed one, every render mode.
    looks = [[], ["--theme", "nord"]]
    faults = []
    with harness.Xvfb() as x:
        for look in looks:
            for mode in ("immediate", "dirty", "retained"):
                args = look + ["--render-mode", mode]
                q = start_tracking(x, args)
                click_widget(x, q, layout.EXAMPLE)
                q.lines_until(r"^example: ok")
                point_at_plot(x, q)
                fresh = outside_graph(harness.settled_window_rows(x, q.window))
                harness.click(x, q.window, *PLOT_POINT)  # focuses the graph
                harness.keys(x, q.window, "plus", "plus", "equal")
                drag_left(x, q, 150)
                after = outside_graph(harness.settled_window_rows(x, q.window))
                changed = [(xx, y) for (xx, y, a), (_, _, b) in zip(fresh, after) if a != b]
                if changed:
                    faults.append("%r: %d pixels, first %r" % (args, len(changed), changed[:3]))
                close_with_status_0(x, q)
    assert not faults, "pixels outside the graph changed: " + "; ".join(faults)


if __name__ == "__main__":
    harness.run([test_wheel_and_drag_change_the_view_and_r_resets_it,
                 test_keypad_arrows_and_home_act_as_the_main_ones,
                 test_nothing_is_drawn_outside_the_graph])
