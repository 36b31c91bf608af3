# SPDX-License-Identifier: MIT
"""The "Top:" entry after its text scrolled and came back (ten digits typed,
then Home): nothing of a scrolled glyph is left outside the entry's text band,
neither left of the entry nor on its frame. Compared with the same entry
freshly drawn with the focus, before any typing."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402

ENTRY = layout.corners(layout.ENTRY)
TEXT_START = ENTRY[0] + 8    # the flat look's text inset
# Left of the text: six pixels outside the entry, its frame and the inset
# up to the cursor, which Home puts at the text's start (the focused frame
# leaves the line width at 2, so it covers the pixel before too); right: the
# last pixels inside the frame, the frame and six outside.
LEFT = (ENTRY[0] - 6, ENTRY[1], TEXT_START - 1, ENTRY[3])
RIGHT = (ENTRY[2] - 3, ENTRY[1], ENTRY[2] + 6, ENTRY[3])


def region(rows, box):
    x0, y0, x1, y1 = box
    return [row[x0:x1] for row in rows[y0:y1]]


def differing(a, b):
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)


def test_scrolled_text_leaves_no_fragment():
    with harness.Xvfb() as x:
        q = harness.QLevel([], xvfb=x)
        w = q.find_window(x)
        q.wait_line(r"^t=", timeout=10)
        harness.click(x, w, *layout.centre(layout.ENTRY))
        fresh = harness.settled_window_rows(x, w, ENTRY)
        harness.type_text(x, w, "1234567890")
        harness.keys(x, w, "Home")
        after = harness.settled_window_rows(x, w, ENTRY)
        q.close(x)
        assert q.wait_exit(10) == 0
    for name, box in (("left of the text", LEFT), ("right edge", RIGHT)):
        n = differing(region(fresh, box), region(after, box))
        assert n == 0, "%s: %d pixels differ from the freshly drawn entry" % (name, n)


if __name__ == "__main__":
    harness.run([test_scrolled_text_leaves_no_fragment])
