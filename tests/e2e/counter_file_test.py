# SPDX-License-Identifier: MIT
"""Counter files a real host can have, bind-mounted on /proc/diskstats for the
real binary: hundreds of loop devices before the one disk, thousands of
devices, a line far longer than the read buffer, a device name with control
bytes, and one longer than the name field. Each run's second report lists
exactly the expected devices (at most "Top:" of them, 20 by default), and
Stop's summary gives the peak in flight, which counts every device whether
listed or not."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import DEVICE_LINE, REPORT_HEAD, diskstats_line  # noqa: E402

STOPPED = re.compile(r"^qlevel: stopped after \d+ samples; peak (\d+) in flight")
STOP = layout.centre(layout.STOP)


def loops_before_sda():
    loops = "".join(diskstats_line("loop%d" % i, inflight=1, major=7, minor=i)
                    for i in range(300))
    return loops + diskstats_line("sda", inflight=3)


def storage_server():
    return "".join(diskstats_line("sd%d" % i, inflight=1, minor=i) for i in range(4096))


def long_line():
    # The line's tail starts where a buffer of 511 characters is cut for the
    # eighth time and reads as a whole device line of its own.
    head = diskstats_line("sda", inflight=2).rstrip("\n").ljust(8 * 511)
    return head + diskstats_line("ghost", inflight=50) + diskstats_line("sdb", inflight=1)


CASES = [
    # what, fixture text, names listed, peak in flight
    ("300 loop devices before sda", loops_before_sda(), ["sda"], 3),
    ("4096 devices", storage_server(), ["sd%d" % i for i in range(20)], 4096),
    ("a 4 KiB line", long_line(), ["sda", "sdb"], 3),
    ("a name with an ESC byte", diskstats_line("sd\x1b[2Jx", inflight=1),
     ["sd\\x1B[2Jx"], 1),
    # Past the 63 characters of the name field its tail "1" would read as the
    # first counter and shift the rest: the line is skipped instead.
    ("a 64-character name", diskstats_line("n" * 63 + "1", inflight=1, weighted_ms=6000)
     + diskstats_line("sda", inflight=3), ["sda"], 3),
]


def second_report(q, what):
    """The device lines of the second report (between its head and the next)."""
    q.wait_line(REPORT_HEAD, timeout=15)
    q.wait_line(REPORT_HEAD, timeout=15)
    lines = q.lines_until(REPORT_HEAD, timeout=15)[:-1]
    names = []
    for line in lines:
        m = DEVICE_LINE.match(line)
        assert m, "%s: not a device line: %r" % (what, line)
        names.append(m.group(1))
    return names


def check_case(what, text, names, peak):
    fixture = harness.Fixture(text)
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        q.find_window(x)
        got = second_report(q, what)
        assert got == names, "%s: listed %r" % (what, got[:30])
        harness.click(x, q.window, STOP[0], STOP[1])
        m = STOPPED.match(q.wait_line(STOPPED, timeout=15))
        assert int(m.group(1)) == peak, "%s: peak %s in flight" % (what, m.group(1))
        assert not any("\x1b" in line for line in q.stdout_lines), \
            "%s: a raw ESC on standard output" % what
        q.close(x)
        code = q.wait_exit(15)
        assert code == 0, "%s: exit status %d; stderr: %r" % (what, code, q.stderr_lines)


def test_every_device_is_read_and_only_top_listed():
    harness.require_mount_namespace()
    failures = []
    for case in CASES:
        try:
            check_case(*case)
        except AssertionError as e:
            failures.append(str(e))
    assert not failures, "; ".join(failures)


if __name__ == "__main__":
    harness.run([test_every_device_is_read_and_only_top_listed])
