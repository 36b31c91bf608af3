# SPDX-License-Identifier: MIT
"""--screenshot on screens that are not 24-bit: a 16-bit TrueColor screen
(565 channel masks) and an 8-bit PseudoColor one (colours through the
colormap) give the colours the window shows, compared with a 24-bit run:
the white background and, in the row of controls, which does not change
with the samples, the button faces and everything else within 565
quantisation."""

import atexit
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The row of controls (Top:, Show all, the four buttons) in the fixed layout.
CONTROLS_ROWS = range(540, 585)
# Half a step of a 5-bit channel (255 / 31 / 2 = 4.1), rounded up.
TOLERANCE = 5
WHITE = (255, 255, 255)


def screenshot(depth):
    d = tempfile.mkdtemp(prefix="qlevel-depth-")
    atexit.register(shutil.rmtree, d, True)
    shot = os.path.join(d, "shot.png")
    with harness.Xvfb(depth=depth) as xvfb:
        q = harness.QLevel(["--screenshot", shot], xvfb=xvfb, cwd=d)
        assert q.wait_exit(20) == 0, (depth, q.stderr_lines)
    w, h, rows = harness.read_png(shot)
    assert (w, h) == (960, 680), (depth, w, h)
    return rows


def test_other_depths_show_the_colours_of_a_24_bit_screen():
    reference = screenshot(24)
    faces = {}
    for y in CONTROLS_ROWS:
        for px in reference[y]:
            faces[px] = faces.get(px, 0) + 1
    # The button face: the commonest colour of the row after the white.
    face = max((c for c in faces if c != WHITE), key=faces.get)
    assert face != (0, 0, 0), "the reference run shows no button faces"
    fx, fy = next((x, y) for y in CONTROLS_ROWS for x in range(960) if reference[y][x] == face)
    problems = []
    for depth in (16, 8):
        rows = screenshot(depth)
        corners = [rows[y][x] for x, y in ((0, 0), (959, 679), (5, 560))]
        off = [(x, y, reference[y][x], rows[y][x])
               for y in CONTROLS_ROWS for x in range(960)
               if max(abs(a - b) for a, b in zip(reference[y][x], rows[y][x])) > TOLERANCE]
        print("  depth %d: background %r, button face %r (24-bit: %r), %d control pixels off"
              % (depth, corners[0], rows[fy][fx], face, len(off)), flush=True)
        if corners != [WHITE] * 3:
            problems.append("depth %d: background %r, not white" % (depth, corners))
        if off:
            problems.append("depth %d: %d pixels of the controls differ, first %r"
                            % (depth, len(off), off[:3]))
    assert not problems, problems

if __name__ == "__main__":
    harness.run([test_other_depths_show_the_colours_of_a_24_bit_screen])
