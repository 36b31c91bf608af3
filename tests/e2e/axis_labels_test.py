# SPDX-License-Identifier: MIT
"""The graph's value-axis labels on the real window read "0" where the value
rounds to zero, never "-0": idle disks pad the range just below zero, and data
whose minimum is 0 puts the lowest tick at -0.0.

On a nearly idle disk, whose ticks are a few thousandths apart, no two
neighbouring labels read the same.

The labels are compared as glyph bitmaps with the "0" that ends the legend's
second line ("busiest avg depth 0"), drawn by the same font in the same
colour, so the test needs no knowledge of the font."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402

GRAPH = layout.GRAPH
PLOT_X = GRAPH[0] + layout.GRAPH_MIN_LEFT_MARGIN  # the plot's left edge ("0" labels are narrow)
LABELS = (GRAPH[0] + 1, GRAPH[1] + 1, PLOT_X - 6, GRAPH[1] + GRAPH[3] - 1)  # x0, y0, x1, y1
LEGEND2_BASELINE = GRAPH[1] + 22 + 16
LEGEND2 = (PLOT_X + 32, LEGEND2_BASELINE - 13, GRAPH[0] + GRAPH[2] - 9, LEGEND2_BASELINE + 4)


def ink_colour(rows):
    """The text colour: the commonest colour of the label strip after its
    background."""
    counts = {}
    for y in range(LABELS[1], LABELS[3]):
        for xx in range(LABELS[0], LABELS[2]):
            counts[rows[y][xx]] = counts.get(rows[y][xx], 0) + 1
    ranked = sorted(counts, key=counts.get, reverse=True)
    assert len(ranked) >= 2, "no label ink left of the plot"
    return ranked[1]


def bitmap(points):
    """Points as a frozenset relative to their bounding box's corner."""
    x0 = min(p[0] for p in points)
    y0 = min(p[1] for p in points)
    return frozenset((px - x0, py - y0) for px, py in points)


def groups(coords):
    """Runs of consecutive integers."""
    runs, run = [], []
    for c in sorted(set(coords)):
        if run and c != run[-1] + 1:
            runs.append(run)
            run = []
        run.append(c)
    if run:
        runs.append(run)
    return runs


def axis_labels(rows, ink):
    """The value labels from top to bottom, each as a glyph bitmap."""
    points = [(xx, y) for y in range(LABELS[1], LABELS[3])
              for xx in range(LABELS[0], LABELS[2]) if rows[y][xx] == ink]
    labels = []
    for run in groups(p[1] for p in points):
        labels.append(bitmap([p for p in points if run[0] <= p[1] <= run[-1]]))
    return labels


def legend_zero(rows, ink):
    """The last glyph of the legend's second line, whose value is 0."""
    points = [(xx, y) for y in range(LEGEND2[1], LEGEND2[3])
              for xx in range(LEGEND2[0], LEGEND2[2]) if rows[y][xx] == ink]
    assert points, "no legend text found"
    last = groups(p[0] for p in points)[-1]
    return bitmap([p for p in points if p[0] >= last[0]])


def run_with(samples):
    """Labels and the reference "0" after the fixture has gone through the
    given counter-file texts, one sample each."""
    harness.require_tool("xwd")
    fixture = harness.Fixture(samples[0])
    with harness.Xvfb() as x:
        q = harness.QLevel([], xvfb=x, fixture=fixture)
        q.find_window(x)
        q.wait_line(r"^t=", timeout=10)
        for text in samples[1:]:
            fixture.write(text)
            q.wait_line(r"^t=", timeout=10)
        q.wait_line(r"^t=", timeout=10)
        rows = harness.settled_window_rows(x, q.window)
        q.close(x)
        assert q.wait_exit(10) == 0
    ink = ink_colour(rows)
    return axis_labels(rows, ink), legend_zero(rows, ink)


def idle(inflight=0, sda_ms=500):
    return (harness.diskstats_line("sda", inflight=inflight, weighted_ms=sda_ms)
            + harness.diskstats_line("sdb", minor=16, weighted_ms=700))


def test_idle_disks_label_every_tick_0():
    labels, zero = run_with([idle()])
    # The range is 0 padded by a hair each side: every tick rounds to zero.
    assert len(labels) >= 6, "expected the axis labels, found %d" % len(labels)
    wrong = [k for k, label in enumerate(labels) if label != zero]
    assert not wrong, "labels %s (top = 0) do not read \"0\"" % wrong


def test_data_whose_minimum_is_0_labels_the_bottom_tick_0():
    # In flight 0 then 4: the padded range starts just below zero, and its
    # lowest tick is -0.0.
    labels, zero = run_with([idle(0), idle(4)])
    assert len(labels) >= 2, "expected the axis labels, found %d" % len(labels)
    assert labels[-1] == zero, "the bottom label does not read \"0\""
    assert labels[0] != zero, "the top label should be the maximum, not 0"


def test_nearly_idle_disk_gives_every_tick_its_own_label():
    # 10 ms of queue time a second on sda: depths 0 ... 0.01, ticks 0.002
    # apart, which two decimals would label 0, 0, 0, 0.01, 0.01 ...
    # The sample after the last write sees no growth: the legend ends in 0.
    labels, zero = run_with([idle(sda_ms=500 + 10 * k) for k in range(4)])
    assert len(labels) >= 5, "expected the axis labels, found %d" % len(labels)
    same = [k for k in range(1, len(labels)) if labels[k] == labels[k - 1]]
    assert not same, "labels %s (top = 0) read the same as the one above" % same
    assert labels[-1] == zero, "the bottom label does not read \"0\""


if __name__ == "__main__":
    harness.run([test_idle_disks_label_every_tick_0,
                 test_data_whose_minimum_is_0_labels_the_bottom_tick_0,
                 test_nearly_idle_disk_gives_every_tick_its_own_label])
