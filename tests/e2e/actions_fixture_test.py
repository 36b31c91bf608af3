# SPDX-License-Identifier: MIT
"""Controls whose effect depends on the devices in the counter file, over a
fixture bind-mounted on /proc/diskstats (root only): "Show all" listing loop
and RAM devices, the "Top:" entry limiting the report, and the self-test's
exact report."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import diskstats_line  # noqa: E402
from actions_test import (ENTRY, REPORT_HEAD, SELFTEST, click,  # noqa: E402
                          close_with_status_0, lines_until)

SHOW_ALL = layout.centre(layout.SHOW_ALL)
DEVICE_LINE = re.compile(r"^  (\S+)\s+in-flight ")


def start(x, fixture):
    q = harness.QLevel(xvfb=x, fixture=fixture)
    q.find_window(x)
    q.wait_line(REPORT_HEAD, timeout=10)
    return q


def next_report(q):
    """(t, device names) of the next report, and the other lines printed
    before it."""
    before = lines_until(q, REPORT_HEAD)
    t = float(REPORT_HEAD.match(before.pop()).group(1))
    lines = q.quiet_for(0.4)  # a report is printed in one go
    others = [line for line in before if not DEVICE_LINE.match(line)]
    return t, [DEVICE_LINE.match(line).group(1) for line in lines], others


def next_report_devices(q):
    return next_report(q)[1]


def test_show_all_restarts_tracking_and_lists_loop_and_ram_devices():
    fixture = harness.Fixture(diskstats_line("loop0", weighted_ms=10) +
                              diskstats_line("sda", weighted_ms=10) +
                              diskstats_line("ram0", weighted_ms=10))
    with harness.Xvfb() as x:
        q = start(x, fixture)
        assert next_report_devices(q) == ["sda"]
        click(x, q, SHOW_ALL)
        t, devices, others = next_report(q)
        if t >= 2.5:  # sampled just before the click took effect
            t, devices, others = next_report(q)
        # The toggle itself prints nothing; the restarted run reports at 1.0 s.
        assert others == [] and t == 1.0, (t, others)
        assert devices == ["loop0", "sda", "ram0"]
        click(x, q, SHOW_ALL)
        assert next_report_devices(q) == ["sda"]
        close_with_status_0(x, q)


def test_top_entry_limits_the_devices_of_the_next_report():
    names = ["d%d" % i for i in range(120)]
    fixture = harness.Fixture("".join(diskstats_line(n, minor=i) for i, n in enumerate(names)))
    cases = [("1", 1), ("abc", 1), ("0", 1), ("-5", 1), ("250", 100), ("7", 7)]
    with harness.Xvfb() as x:
        q = start(x, fixture)
        assert next_report_devices(q) == names[:20]  # the default "20"
        click(x, q, ENTRY)
        for text, shown in cases:
            keys = ["minus" if c == "-" else c for c in text]  # xdotool key names
            harness.keys(x, q.window, "End", *(["BackSpace"] * 4 + keys))
            q.quiet_for(0.3)  # reports from before the last key are passed over
            assert next_report_devices(q) == names[:shown], text
        close_with_status_0(x, q)


def test_selftest_report_over_known_counters():
    fixture = harness.Fixture(diskstats_line("sda", inflight=2, weighted_ms=1400) +
                              diskstats_line("nvme0n1", weighted_ms=5))
    with harness.Xvfb() as x:
        q = start(x, fixture)
        click(x, q, SELFTEST)
        got = lines_until(q, r"^SELFTEST OK$")
        assert got[got.index("qlevel --selftest"):] == [
            "qlevel --selftest",
            "found 2 disk(s)",
            "  sda      in-flight 2  weighted 1400 ms",
            "  nvme0n1  in-flight 0  weighted 5 ms",
            "  sda      avg depth over 300 ms: 0.00 (in-flight now 2)",
            "  nvme0n1  avg depth over 300 ms: 0.00 (in-flight now 0)",
            "SELFTEST OK",
        ], got
        close_with_status_0(x, q)


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([
        test_show_all_restarts_tracking_and_lists_loop_and_ram_devices,
        test_top_entry_limits_the_devices_of_the_next_report,
        test_selftest_report_over_known_counters,
    ])
