#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What one idle sample of qlevel sends to its X server.

qlevel runs on its own Xvfb (1280x1024x24) behind xtrace, which logs every
request. Past the settle time (the history of 120 samples full, so the graph
keeps its item width) the samples are told apart by the summary line's
"live: N samples" text, and for each the report gives the requests and their
bytes, by request type, and the pixels the server copies and fills: each
CopyArea and PolyFillRectangle intersected with the clip its GC has then,
with the copies to the window apart. Drawing other than copies and fills
(lines, text) is not counted in pixels.

usage: bench/sample_requests.py [--settle S] [--samples N] [QLEVEL [ARG...]]
The binary defaults to $QLEVEL, then build/qlevel; arguments after it go to
it (e.g. --theme nord). Needs xtrace (Debian package xtrace). Not run by
CTest.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402

REQUEST = re.compile(r"\d+:<:[0-9a-f]+: *(\d+): (?:[A-Za-z-]+-)?Request\(\d+(?:,\d+)?\): (\w+)")
RECT = re.compile(r"x=(-?\d+) y=(-?\d+) w=(\d+) h=(\d+)")
SAMPLE = re.compile(r"s='live: (\d+) samples")


def field(line, name):
    return int(re.search(r"\b%s=(-?\d+)" % name, line).group(1))


def clipped_area(rects, clip):
    total = 0
    for x, y, w, h in rects:
        if clip is None:
            total += w * h
            continue
        for cx, cy, cw, ch in clip:
            total += (max(0, min(x + w, cx + cw) - max(x, cx)) *
                      max(0, min(y + h, cy + ch) - max(y, cy)))
    return total


class Tally:
    def __init__(self):
        self.count = collections.Counter()
        self.size = collections.Counter()
        self.copied = self.to_window = self.filled = 0


def tally(log, first, last):
    """Requests of samples first <= N < last, from an xtrace log."""
    t, clip, sample, window = Tally(), {}, None, None
    for line in log:
        m = REQUEST.match(line)
        if not m:
            continue
        size, name = int(m.group(1)), m.group(2)
        if name == "CreateWindow" and window is None:
            window = re.search(r"window=(0x[0-9a-f]+)", line).group(1)
        s = SAMPLE.search(line)
        if s:
            sample = int(s.group(1))
        gc = re.search(r"gc=(0x[0-9a-f]+)", line)
        gc = gc.group(1) if gc else None
        if name == "SetClipRectangles":
            clip[gc] = [tuple(map(int, r)) for r in RECT.findall(line)]
        elif name == "ChangeGC" and "clip-mask=None" in line:
            clip[gc] = None
        if sample is None or not first <= sample < last:
            continue
        t.count[name] += 1
        t.size[name] += size
        if name == "CopyArea":
            a = clipped_area([(field(line, "dst-x"), field(line, "dst-y"), field(line, "width"),
                               field(line, "height"))], clip.get(gc))
            t.copied += a
            if "dst-drawable=%s" % window in line:
                t.to_window += a
        elif name == "PolyFillRectangle":
            t.filled += clipped_area([tuple(map(int, r)) for r in RECT.findall(line)],
                                     clip.get(gc))
    return t


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--settle", type=float, default=125.0, help="seconds before counting")
    ap.add_argument("--samples", type=int, default=10)
    ap.add_argument("command", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    command = args.command or [os.environ.get("QLEVEL") or
                               os.path.join(os.path.dirname(HERE), "build", "qlevel")]
    if shutil.which("xtrace") is None:
        raise SystemExit("xtrace is not installed")
    home = tempfile.mkdtemp(prefix="qlevel-bench-home-")
    log = os.path.join(home, "xtrace.log")
    with harness.Xvfb(width=1280, height=1024, depth=24) as x:
        proxy = ":%d" % (int(x.display[1:]) + 1000)
        proc = subprocess.Popen(["xtrace", "-d", x.display, "-D", proxy, "-n", "-o", log, "--"] +
                                command, env=x.env({"HOME": home}), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(args.settle + args.samples + 2)
        harness.stop_process(proc)
    with open(log, errors="replace") as f:
        first = int(args.settle) + 1
        t = tally(f, first, first + args.samples)
    shutil.rmtree(home, True)
    n = args.samples
    total = sum(t.count.values())
    if not total:
        raise SystemExit("no samples counted: is the settle time past the run's length?")
    print("%s, samples %d to %d: %.1f requests, %.0f bytes a sample" %
          (" ".join(command), first, first + n - 1, total / n, sum(t.size.values()) / n))
    print("pixels a sample: %.0f copied (%.0f to the window), %.0f filled" %
          (t.copied / n, t.to_window / n, t.filled / n))
    for name, count in t.count.most_common():
        print("  %-22s %6.1f  %7.0f bytes" % (name, count / n, t.size[name] / n))


if __name__ == "__main__":
    main()
