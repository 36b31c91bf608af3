# SPDX-License-Identifier: MIT
"""Samples are taken only after a full second without input: while the pointer
keeps moving over the window no report appears, and sampling resumes once it
rests. Uses the machine's own /proc/diskstats."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

REPORT_HEAD = harness.REPORT_HEAD


def test_pointer_motion_postpones_sampling():
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x)
        window = q.find_window(x)
        first = q.wait_line(lambda s: REPORT_HEAD.match(s) or s.startswith("qlevel: "), timeout=10)
        if not REPORT_HEAD.match(first):
            q.kill()
            harness.skip("no disk to sample on this machine (%s)" % first)
        t0 = float(REPORT_HEAD.match(first).group(1))
        moving_until = time.monotonic() + 3.5
        step = 0
        while time.monotonic() < moving_until:
            harness.xdotool(x, "mousemove", "--window", window, 100 + step % 2 * 50, 100)
            step += 1
            time.sleep(0.1)
        during = [s for s in q.quiet_for(0.05) if REPORT_HEAD.match(s)]
        assert during == [], "sampled while the pointer moved: %r" % during
        resumed = float(REPORT_HEAD.match(q.wait_line(REPORT_HEAD, timeout=5)).group(1))
        assert resumed - t0 >= 3.5, (t0, resumed)
        q.kill()


if __name__ == "__main__":
    harness.run([test_pointer_motion_postpones_sampling])
