# SPDX-License-Identifier: MIT
"""The "Top:" entry after its text scrolled and came back (ten digits typed,
then Home): nothing of a scrolled glyph is left outside the entry's text band,
neither left of the entry nor on its frame. Compared with the same entry
freshly drawn with the focus, before any typing, in the flat look and in a
themed one: their text insets differ, and so does where the scrolled glyphs
fall (with the 7-pixel glyphs of "fixed", the flat look's scroll never leaves
a glyph across the left edge, the themed look's does)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402

ENTRY = layout.corners(layout.ENTRY)
# Look -> (arguments, text inset): the rounded look keeps 14 pixels free.
LOOKS = {"flat": ([], 8), "nord": (["--theme", "nord"], 14)}


def boxes(inset):
    """Left of the text: six pixels outside the entry, its frame and the
    inset up to the cursor, which Home puts at the text's start (the focused
    frame leaves the line width at 2, so it covers the pixel before too);
    right: the last pixels inside the frame, the frame and six outside."""
    text_start = ENTRY[0] + inset
    return (("left of the text", (ENTRY[0] - 6, ENTRY[1], text_start - 1, ENTRY[3])),
            ("right edge", (ENTRY[2] - 3, ENTRY[1], ENTRY[2] + 6, ENTRY[3])))


def region(rows, box):
    x0, y0, x1, y1 = box
    return [row[x0:x1] for row in rows[y0:y1]]


def differing(a, b):
    return sum(1 for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) if pa != pb)


def test_scrolled_text_leaves_no_fragment():
    problems = []
    with harness.Xvfb() as x:
        for look, (args, inset) in LOOKS.items():
            q = harness.QLevel(args, xvfb=x)
            w = q.find_window(x)
            q.wait_line(r"^t=", timeout=10)
            harness.click(x, w, *layout.centre(layout.ENTRY))
            fresh = harness.settled_window_rows(x, w, ENTRY)
            harness.type_text(x, w, "1234567890")
            harness.keys(x, w, "Home")
            after = harness.settled_window_rows(x, w, ENTRY)
            q.close(x)
            assert q.wait_exit(10) == 0
            for name, box in boxes(inset):
                n = differing(region(fresh, box), region(after, box))
                if n:
                    problems.append("%s, %s: %d pixels differ from the freshly drawn entry"
                                    % (look, name, n))
    assert not problems, "; ".join(problems)


if __name__ == "__main__":
    harness.run([test_scrolled_text_leaves_no_fragment])
