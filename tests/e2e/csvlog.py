# SPDX-License-Identifier: MIT
"""qlevel's CSV log as the tests read it: its header, the shape of a row,
the events of the rows, and waiting for rows to be written. A row counts once
its line end is written: a row being written is not yet a row."""

import os
import re
import time

HEADER = "timestamp,app,event,disk_read_sectors,disk_write_sectors"
ROW = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ,qlevel,(sample|shutdown),(\d*),(\d*)$")


def read_text(path):
    """The log's text; empty before the file exists."""
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode()


def read_lines(path):
    return read_text(path).splitlines()


def events(lines):
    """The event column of every data row; asserts each row's shape."""
    out = []
    for line in lines:
        if line == HEADER:
            continue
        m = ROW.match(line)
        assert m, "malformed row %r" % line
        out.append(m.group(1))
    return out


def whole_log_events(text):
    """The events of a log that must be the header and whole rows only."""
    assert text.endswith("\n"), "the log ends inside a line: %r" % text[-80:]
    lines = text.splitlines()
    assert lines[0] == HEADER, lines[:1]
    return events(lines[1:])


def complete_rows(path):
    """Data rows whose line end is written."""
    return max(0, read_text(path).count("\n") - 1)


def wait_rows(path, n, timeout=10.0):
    """Wait until the log holds n complete data rows; returns its lines."""
    deadline = time.monotonic() + timeout
    while complete_rows(path) < n:
        assert time.monotonic() < deadline, "log %s did not reach %d rows: %r" % (
            path, n, read_lines(path))
        time.sleep(0.02)
    return read_lines(path)
