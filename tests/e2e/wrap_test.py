# SPDX-License-Identifier: MIT
"""The weighted counter (field 14) is printed by the kernel as a 32-bit
number: a reading below the last one that is a wrap shows the depth over the
wrap, and a device reset (every counter back to 0, or only the write
completions falling) shows 0.00."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import diskstats_line  # noqa: E402

WRAP = 1 << 32


def read_report(q, n_devices):
    """The next report: (t, {name: (inflight, avg)})."""
    t, rows = harness.read_report(q, n_devices)
    return t, {name: (inflight, avg) for name, inflight, avg in rows}


def test_wrap_shows_the_depth_and_a_reset_shows_zero():
    # sda: 8 requests queued the whole time, its counter wraps in the second
    # interval. sdb: the same until it is reset (every counter back to 0).
    # sdc: a fall that would be a plausible wrap, but its write completions
    # fell while its reads grew: a reset seen in the writes only (read from
    # field 8; the fields beside it do not fall).
    # Each step: (weighted_ms, reads, writes) of the next reading.
    sda = [(WRAP - 9000, 500, 900), (WRAP - 1000, 520, 940), (7000, 540, 980)]
    sdb = [(WRAP - 9000, 500, 900), (WRAP - 1000, 520, 940), (0, 0, 0)]
    sdc = [(WRAP - 9000, 500, 900), (WRAP - 1000, 520, 940), (7000, 540, 3)]

    def write_step(fixture, k):
        text = ""
        for name, steps, inflight in (("sda", sda, 8), ("sdb", sdb, 8 if k < 2 else 0),
                                      ("sdc", sdc, 8)):
            w, r, wr = steps[k]
            text += diskstats_line(name, inflight=inflight, weighted_ms=w, reads=r, writes=wr)
        fixture.write(text)

    fixture = harness.Fixture()
    write_step(fixture, 0)
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        last_t, _ = read_report(q, 3)
        for k in (1, 2):
            write_step(fixture, k)
            t, rows = read_report(q, 3)
            dt = t - last_t
            assert 0.9 <= dt <= 5.0, "samples %.1f s apart" % dt
            # 8000 ms of weighted growth in either interval, wrap or not: the
            # measured interval is within 0.1 s of the printed times' difference.
            low = 8000 / ((dt + 0.1) * 1000.0) - 0.006
            high = 8000 / ((dt - 0.1) * 1000.0) + 0.006
            assert low <= rows["sda"][1] <= high, (k, rows, low, high, dt)
            if k == 2:
                assert rows["sdb"] == (0, 0.0), rows
                assert rows["sdc"] == (8, 0.0), rows
            last_t = t
        q.kill()


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([test_wrap_shows_the_depth_and_a_reset_shows_zero])
