#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The README's pictures, from the current build (make screenshots): each is
qlevel's own --screenshot on a private Xvfb, with "Show example data"
clicked and the pointer resting on the graph during the two-second settle,
then recompressed losslessly with ImageMagick (no time chunks, so an
unchanged window gives an unchanged file).

Usage: make_screenshots.py QLEVEL_BINARY OUT_DIR"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402
import layout  # noqa: E402

# (file, options)
PICTURES = [
    ("qlevel.png", []),
    ("qlevel-nord.png", ["--theme", "nord"]),
]
# Right of the middle of the graph, where the example data has points.
POINTER = (layout.GRAPH[0] + layout.GRAPH[2] * 2 // 3, layout.GRAPH[1] + layout.GRAPH[3] // 2)


def screenshot(binary, args, path):
    """qlevel --screenshot PATH ARGS, driven while it settles."""
    with harness.Xvfb() as x:
        q = harness.QLevel(["--screenshot", path] + args, xvfb=x, binary=binary)
        q.find_window(x)
        harness.click(x, q.window, *layout.centre(layout.EXAMPLE))
        q.wait_line(r"^example: ok")
        harness.xdotool(x, "mousemove", "--window", q.window, *POINTER)
        status = q.wait_exit(15)
    written = [line for line in q.stderr_lines if line.startswith("screenshot written to ")]
    others = [line for line in q.stderr_lines if line not in written]
    if status != 0 or not written or others:
        harness.fail("qlevel %s: status %d, stderr %r" % (" ".join(args), status, q.stderr_lines))


def recompress(raw, out):
    subprocess.run(["convert", raw, "-strip", "-define", "png:exclude-chunks=date,time",
                    "-define", "png:compression-level=9", out], check=True)
    # compare prints the number of differing pixels on standard error
    r = subprocess.run(["compare", "-metric", "AE", raw, out, "null:"], capture_output=True, text=True)
    if r.stderr.strip() != "0":
        harness.fail("%s differs from qlevel's screenshot in %s pixels" % (out, r.stderr.strip()))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    binary, out_dir = os.path.abspath(argv[1]), argv[2]
    for name in ("MOTH_THEME", "MOTH_RENDER_MODE", "MOTH_ROUNDED", "MOTH_NO_CACHE"):
        os.environ.pop(name, None)  # the pictures show the defaults
    harness.require_tool("convert")
    tmp = harness.tmpdir("qlevel-screenshots-")
    for name, args in PICTURES:
        raw = os.path.join(tmp, name)
        screenshot(binary, args, raw)
        recompress(raw, os.path.join(out_dir, name))
        print(os.path.join(out_dir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
