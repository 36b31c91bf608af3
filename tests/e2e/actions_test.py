# SPDX-License-Identifier: MIT
"""The window's buttons driven by pointer clicks and keys on the real binary,
read back from standard output: the example run, Stop, the self-test, Refresh,
and keyboard focus staying with a clicked button. Uses the machine's own
/proc/diskstats; the fixture-driven cases are in actions_fixture_test.py."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import REPORT_HEAD, click_widget, close_with_status_0, start_tracking  # noqa: E402

EXAMPLE_OUTPUT = [
    "t=   1.0s",
    "  sda      in-flight    0  avg depth   0.00",
    "  sdb      in-flight    0  avg depth   0.00",
    "t=   2.0s",
    "  sda      in-flight    1  avg depth   0.50",
    "  sdb      in-flight    0  avg depth   0.10",
    "t=   3.0s",
    "  sda      in-flight    3  avg depth   1.20",
    "  sdb      in-flight    1  avg depth   0.40",
    "t=   4.0s",
    "  sda      in-flight    8  avg depth   2.80",
    "  sdb      in-flight    2  avg depth   0.90",
    "t=   5.0s",
    "  sda      in-flight   12  avg depth   4.20",
    "  sdb      in-flight    3  avg depth   1.50",
    "t=   6.0s",
    "  sda      in-flight    6  avg depth   1.80",
    "  sdb      in-flight    1  avg depth   0.50",
    "t=   7.0s",
    "  sda      in-flight    2  avg depth   0.60",
    "  sdb      in-flight    0  avg depth   0.20",
    "t=   8.0s",
    "  sda      in-flight    0  avg depth   0.10",
    "  sdb      in-flight    0  avg depth   0.00",
    "total in-flight history: \u2581\u2581\u2583\u2586\u2588\u2584\u2582\u2581"
    "  min 0.0  max 15.0 in flight",
    "peak 15 in flight, max avg depth 4.20 during run",
    "example: ok (8 samples, 2 devices, synthetic depth sequence)",
]


def report_time(q, timeout=10):
    return float(REPORT_HEAD.match(q.wait_line(REPORT_HEAD, timeout)).group(1))


def time_after_restart(q):
    """t of the first report after a restart of tracking. A sample taken just
    before the restart took effect is passed over: it continues the old run."""
    t = report_time(q)
    return report_time(q) if t >= 2.5 else t


def test_example_run_prints_its_exact_report():
    with harness.Xvfb() as x:
        q = start_tracking(x)
        click_widget(x, q, layout.EXAMPLE)
        got = q.lines_until(r"^example: ok")
        assert got[-len(EXAMPLE_OUTPUT):] == EXAMPLE_OUTPUT, "\n".join(got)
        # Live tracking stopped: no sample follows.
        assert q.quiet_for(2.5) == []
        close_with_status_0(x, q)


def test_stop_prints_its_summary_once():
    with harness.Xvfb() as x:
        q = start_tracking(x)
        q.wait_line(REPORT_HEAD, timeout=10)  # a second sample
        click_widget(x, q, layout.STOP)
        got = q.lines_until(r"^qlevel: stopped after ")
        samples = 2 + sum(1 for line in got if REPORT_HEAD.match(line))
        assert got[-2].startswith("total in-flight history: "), got
        assert re.match(r"^qlevel: stopped after %d samples; peak \d+ in flight, "
                        r"max avg depth \d+\.\d\d$" % samples, got[-1]), got
        click_widget(x, q, layout.STOP)  # not tracking any more: nothing at all
        assert q.quiet_for(2.5) == []
        close_with_status_0(x, q)


def test_selftest_reads_the_counters_twice():
    device = re.compile(r"^  (\S+)\s+in-flight \d+  weighted \d+ ms$")
    average = re.compile(r"^  (\S+)\s+avg depth over 300 ms: \d+\.\d\d \(in-flight now \d+\)$")
    with harness.Xvfb() as x:
        q = start_tracking(x)
        click_widget(x, q, layout.SELFTEST)
        q.lines_until(r"^qlevel --selftest$")
        n = int(re.match(r"^found (\d+) disk\(s\)$", q.next_lines(1)[0]).group(1))
        names = [device.match(line).group(1) for line in q.next_lines(n)]
        rest = q.lines_until(r"^SELFTEST OK$")
        averaged = [average.match(line).group(1) for line in rest[:-1]]
        assert averaged == [name for name in names if name in averaged], rest
        assert len(averaged) >= 1, rest
        # The self-test leaves tracking on.
        q.wait_line(REPORT_HEAD, timeout=5)
        close_with_status_0(x, q)


def test_refresh_restarts_the_run():
    with harness.Xvfb() as x:
        q = start_tracking(x)
        while report_time(q) < 2.0:
            pass
        click_widget(x, q, layout.REFRESH)
        assert time_after_restart(q) < 1.5  # timed from the new baseline
        click_widget(x, q, layout.STOP)
        got = q.lines_until(r"^qlevel: stopped after ")
        samples = 1 + sum(1 for line in got if REPORT_HEAD.match(line))
        assert got[-1].startswith("qlevel: stopped after %d samples;" % samples), got
        close_with_status_0(x, q)


def test_space_goes_to_the_clicked_button_even_after_the_entry_was_clicked():
    with harness.Xvfb() as x:
        q = start_tracking(x)
        click_widget(x, q, layout.REFRESH)
        click_widget(x, q, layout.ENTRY)
        while report_time(q) < 2.0:
            pass
        harness.keys(x, q.window, "space")
        assert time_after_restart(q) < 1.5  # Refresh ran again
        close_with_status_0(x, q)


if __name__ == "__main__":
    harness.run([
        test_example_run_prints_its_exact_report,
        test_stop_prints_its_summary_once,
        test_selftest_reads_the_counters_twice,
        test_refresh_restarts_the_run,
        test_space_goes_to_the_clicked_button_even_after_the_entry_was_clicked,
    ])
