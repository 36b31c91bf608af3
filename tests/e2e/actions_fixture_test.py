# SPDX-License-Identifier: MIT
"""Controls whose effect depends on the devices in the counter file, over a
fixture bind-mounted on /proc/diskstats (root only): "Show all" listing loop
and RAM devices, the "Top:" entry limiting the report, and the self-test's
exact report."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import (DEVICE_LINE, REPORT_HEAD, click_widget,  # noqa: E402
                     close_with_status_0, diskstats_line, start_tracking)


def next_report(q):
    """(t, device names) of the next report, and the other lines printed
    before it."""
    before = q.lines_until(REPORT_HEAD)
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
        q = start_tracking(x, fixture=fixture)
        assert next_report_devices(q) == ["sda"]
        click_widget(x, q, layout.SHOW_ALL)
        t, devices, others = next_report(q)
        if t >= 2.5:  # sampled just before the click took effect
            t, devices, others = next_report(q)
        # The toggle itself prints nothing; the restarted run reports at 1.0 s.
        assert others == [] and t == 1.0, (t, others)
        assert devices == ["loop0", "sda", "ram0"]
        click_widget(x, q, layout.SHOW_ALL)
        assert next_report_devices(q) == ["sda"]
        close_with_status_0(x, q)


def test_top_entry_limits_the_devices_of_the_next_report():
    names = ["d%d" % i for i in range(120)]
    fixture = harness.Fixture("".join(diskstats_line(n, minor=i) for i, n in enumerate(names)))
    cases = [("1", 1), ("abc", 1), ("0", 1), ("-5", 1), ("250", 100), ("7", 7)]
    with harness.Xvfb() as x:
        q = start_tracking(x, fixture=fixture)
        assert next_report_devices(q) == names[:20]  # the default "20"
        click_widget(x, q, layout.ENTRY)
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
        q = start_tracking(x, fixture=fixture)
        click_widget(x, q, layout.SELFTEST)
        got = q.lines_until(r"^SELFTEST OK$")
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
