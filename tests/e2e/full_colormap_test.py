# SPDX-License-Identifier: MIT
"""An 8-bit PseudoColor screen whose free colormap cells another client holds
(tests/tools/fill_colormap: every free cell, a grey ramp stored in them),
started before qlevel, so none of qlevel's colours can be allocated: each
becomes the colour of the cell that looks nearest. In the flat look and a
theme (which falls back to the flat look there), the table's column
headers, its selected row and the four buttons keep a caption that differs
from its background, and both are the colormap's nearest to the colours the
same screen shows with room in its colormap."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402

LOOKS = [[], ["--theme", "nord"]]
COUNTERS = (harness.diskstats_line("sda", inflight=2, weighted_ms=100)
            + harness.diskstats_line("sdb", minor=16))
# Far enough inside each box to miss its outline and rounded corners.
INSET_X, INSET_Y = 7, 3


def boxes():
    """{name: (x0, y0, x1, y1)}: the column headers, the selected (first)
    row and the buttons."""
    tx, ty, tw, _ = layout.TABLE
    found = {}
    x = tx + 2
    for title, width in layout.TABLE_COLUMNS:
        found["header " + title] = (x, ty + 1, x + width, ty + 20)
        x += width
    found["selected row"] = (tx + 2, ty + 22, tx + tw - 2, ty + 22 + 18)
    for name, (bx, by, bw, bh) in (("Refresh", layout.REFRESH), ("Stop", layout.STOP),
                                   ("Show example data", layout.EXAMPLE),
                                   ("Run selftest", layout.SELFTEST)):
        found["button " + name] = (bx, by, bx + bw, by + bh)
    return {name: (x0 + INSET_X, y0 + INSET_Y, x1 - INSET_X, y1 - INSET_Y)
            for name, (x0, y0, x1, y1) in found.items()}


def background_and_caption(rows, box):
    """The box's commonest colour and its second commonest (None if the box
    has one colour only)."""
    x0, y0, x1, y1 = box
    counts = {}
    for y in range(y0, y1):
        for x in range(x0, x1):
            counts[rows[y][x]] = counts.get(rows[y][x], 0) + 1
    ranked = sorted(counts, key=counts.get, reverse=True)
    return ranked[0], ranked[1] if len(ranked) > 1 else None


def distance(a, b):
    """How far apart two colours look (the "redmean" weighting)."""
    mean_red = (a[0] + b[0]) // 2
    dr, dg, db = (p - q for p, q in zip(a, b))
    return (512 + mean_red) * dr * dr + 1024 * dg * dg + (767 - mean_red) * db * db


def nearest(colour, cells):
    return min(cells, key=lambda cell: distance(colour, cell))


def fill_colormap(xvfb):
    """Starts the client that holds the free cells; (process, the colours of
    every cell) once it is ready."""
    tool = os.path.join(harness.tools_dir(), "fill_colormap")
    proc = subprocess.Popen([tool], env=xvfb.env(), stdout=subprocess.PIPE, text=True)
    held = proc.stdout.readline().split()
    assert held[:1] == ["filled"] and int(held[1]) > 0, "fill_colormap said %r" % held
    cells = []
    for line in proc.stdout:
        if line.strip() == "ready":
            break
        hex_colour = line.split()[1]
        cells.append(tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)))
    assert len(cells) == 256, "%d cells" % len(cells)
    return proc, cells


def screenshot(xvfb, look, out, name):
    path = os.path.join(out, name + ".png")
    q = harness.QLevel(["--screenshot", path] + look, xvfb=xvfb,
                       fixture=harness.Fixture(COUNTERS))
    status = q.wait_exit(30)
    assert status == 0, (look, status, q.stderr_lines)
    return harness.read_png(path)[2]


def test_captions_stay_readable_when_the_colormap_is_full():
    out = harness.tmpdir("qlevel-colormap-")
    problems = []
    for look in LOOKS:
        what = " ".join(look) or "flat"
        with harness.Xvfb(depth=8) as xvfb:
            roomy = screenshot(xvfb, look, out, "roomy")
        with harness.Xvfb(depth=8) as xvfb:
            filler, cells = fill_colormap(xvfb)
            try:
                full = screenshot(xvfb, look, out, "full")
            finally:
                harness.stop_process(filler)
        for name, box in boxes().items():
            want_bg, want_caption = background_and_caption(roomy, box)
            assert want_caption, "%s %s: no caption even with room" % (what, name)
            bg, caption = background_and_caption(full, box)
            print("  %s, %s: %s on %s (with room %s on %s)"
                  % (what, name, caption, bg, want_caption, want_bg), flush=True)
            if caption is None or caption == bg:
                problems.append("%s %s: no caption on %r" % (what, name, bg))
            elif (bg, caption) != (nearest(want_bg, cells), nearest(want_caption, cells)):
                problems.append("%s %s: %r on %r, not the nearest %r on %r" % (
                    what, name, caption, bg, nearest(want_caption, cells),
                    nearest(want_bg, cells)))
    assert not problems, problems


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([test_captions_stay_readable_when_the_colormap_is_full])
