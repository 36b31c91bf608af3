# SPDX-License-Identifier: MIT
"""CSV logging of qlevel.exe under Wine, end to end.

Started from a D: drive whose \\proc\\diskstats is a fixture, "--logging
C:\\q.csv --interval 0.5" writes the header, a row at once and then one
every half second, each with the fixture's sector totals over all its lines,
and exactly one shutdown row when the window gets WM_CLOSE. The file is
written in text mode, so every line ends in CR LF as Windows text does.

Environment: that of qlevel_wine.py."""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qlevel_wine import (PREFIX, WineDisplay, WineRun, harness,  # noqa: E402
                         require_private_drives, window_tool)
from csvlog import HEADER, ROW  # noqa: E402

LOG = os.path.join(PREFIX, "drive_c", "q.csv")  # C:\q.csv

# Sector totals over every line, loop devices and partitions too; a short
# line counts nothing.
COUNTERS = (harness.diskstats_line("sda", sectors_read=1000, sectors_written=2000)
            + harness.diskstats_line("sda1", minor=1, sectors_read=300, sectors_written=400)
            + harness.diskstats_line("loop0", major=7, sectors_read=20, sectors_written=30)
            + harness.diskstats_line("nvme0n1", major=259, sectors_read=5000000000,
                                     sectors_written=6000000000)
            + "8 16 sdb 1 2\n")
TOTALS = ("5000001320", "6000002430")


def log_lines():
    """The log's lines, each with its line end; none before the file exists."""
    if not os.path.exists(LOG):
        return []
    with open(LOG, "rb") as f:
        return f.read().decode().splitlines(keepends=True)


def arrival_times(count, timeout):
    """Times (time.monotonic()) at which the log grew to 1, 2, ... count lines."""
    times = []
    deadline = time.monotonic() + timeout
    while len(times) < count and time.monotonic() < deadline:
        n = len(log_lines())
        while len(times) < n:
            times.append(time.monotonic())
        time.sleep(0.01)
    return times


def drive_with_counters():
    drive = tempfile.mkdtemp(prefix="qlevel-drive-d-")
    os.chmod(drive, 0o755)
    os.mkdir(os.path.join(drive, "proc"))
    with open(os.path.join(drive, "proc", "diskstats"), "w") as f:
        f.write(COUNTERS)
    return drive


def test_rows_at_start_every_half_second_and_one_shutdown_row():
    if os.path.exists(LOG):
        os.unlink(LOG)
    drive = drive_with_counters()
    display = WineDisplay()
    run = WineRun(d_drive=drive)
    try:
        q = run.start(["--logging", "C:\\q.csv", "--interval", "0.5"])
        times = arrival_times(8, 60)  # the header and seven rows
        assert len(times) == 8, "log lines: %r" % log_lines()
        window_tool(display, "close")
        status = q.wait_exit(20)
        closed_at = time.monotonic()
        assert status == 0, "status %d, stderr %r" % (status, q.stderr_lines)
        assert q.stderr_lines == [], q.stderr_lines
        lines = log_lines()
    finally:
        run.remove()
        shutil.rmtree(drive, True)
        if os.path.exists(LOG):
            os.unlink(LOG)

    assert all(line.endswith("\r\n") for line in lines), lines
    lines = [line[:-2] for line in lines]
    assert lines[0] == HEADER, lines
    rows = [ROW.match(line) for line in lines[1:]]
    assert all(rows), "malformed rows in %r" % lines
    events = [m.group(1) for m in rows]
    assert events == ["sample"] * (len(events) - 1) + ["shutdown"], events
    samples = [m.groups()[1:] for m in rows[:-1]]
    assert samples == [TOTALS] * len(samples), samples
    assert rows[-1].groups()[1:] == ("", ""), lines[-1]

    # The header and the first row come together (a first row due only after
    # an interval would come half a second later); then the rows come at the
    # interval, judged by the median gap so that one late row on a busy
    # machine does not decide it; and no more rows than the time allows.
    assert times[1] - times[0] < 0.4, "first row %.2f s after the header" % (times[1] - times[0])
    gaps = sorted(b - a for a, b in zip(times[1:], times[2:]))
    median = gaps[len(gaps) // 2]
    assert 0.35 <= median <= 0.8, "rows %r s apart" % ["%.2f" % g for g in gaps]
    allowed = int((closed_at - times[0]) / 0.5) + 2
    assert len(samples) <= allowed, "%d samples in %.1f s" % (len(samples), closed_at - times[0])


if __name__ == "__main__":
    require_private_drives()
    harness.run([test_rows_at_start_every_half_second_and_one_shutdown_row])
