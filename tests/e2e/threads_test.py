# SPDX-License-Identifier: MIT
"""The service thread beside the event loop of the real binary: rows logged
at a short interval while the window samples and redraws, a screenshot
captured meanwhile, and the ways such a run ends (the screenshot written, a
signal during the settle time, a flood of signals, the window closed while
rows are written). The ThreadSanitizer build (make test) runs it too; there
any data race ends the process at once with status 66 and a report."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from csvlog import read_text, wait_rows, whole_log_events  # noqa: E402

XVFB = harness.Xvfb()
# Generous: a sanitizer build runs several times slower.
EXIT_TIMEOUT = 40
ROW_TIMEOUT = 20.0


def assert_clean_end(q, status, path):
    code = q.wait_exit(EXIT_TIMEOUT)
    races = [line for line in q.stderr_lines if "ThreadSanitizer" in line]
    assert not races, "\n".join(q.stderr_lines)
    assert code == status, (code, q.stderr_lines)
    ev = whole_log_events(read_text(path))
    assert ev.count("shutdown") == 1 and ev[-1] == "shutdown", ev
    assert ev.count("sample") >= 1, ev
    return ev


def start(args, d):
    return harness.QLevel(args, xvfb=XVFB, cwd=d)


def test_screenshot_while_logging_fast():
    d = harness.tmpdir("qlevel-threads-")
    log, shot = os.path.join(d, "run.csv"), os.path.join(d, "shot.png")
    q = start(["--logging", log, "--interval", "0.02", "--screenshot", shot], d)
    assert_clean_end(q, 0, log)
    assert q.stderr_lines == ["screenshot written to " + shot], q.stderr_lines
    width, height, _ = harness.read_png(shot)
    assert (width, height) == (960, 680), (width, height)


def test_signal_during_settle_ends_without_a_screenshot():
    d = harness.tmpdir("qlevel-threads-")
    log, shot = os.path.join(d, "run.csv"), os.path.join(d, "shot.png")
    q = start(["--logging", log, "--interval", "0.02", "--screenshot", shot], d)
    wait_rows(log, 5, ROW_TIMEOUT)
    q.signal(signal.SIGINT)
    assert_clean_end(q, 0, log)
    assert not os.path.exists(shot), "screenshot taken after SIGINT"
    assert q.stderr_lines == [], q.stderr_lines


def test_flood_of_signals_gives_one_shutdown_row():
    d = harness.tmpdir("qlevel-threads-")
    log = os.path.join(d, "run.csv")
    q = start(["--logging", log, "--interval", "0.01"], d)
    q.find_window(XVFB)
    wait_rows(log, 3, ROW_TIMEOUT)
    for k in range(60):
        try:
            q.signal(signal.SIGTERM if k % 2 else signal.SIGINT)
        except ProcessLookupError:
            break
    assert_clean_end(q, 0, log)


def test_window_closed_while_rows_are_written():
    d = harness.tmpdir("qlevel-threads-")
    log = os.path.join(d, "run.csv")
    q = start(["--logging", log, "--interval", "0.01"], d)
    q.find_window(XVFB)
    # A sample or two of the event loop first, so both threads are busy.
    q.wait_line(r"^t=", timeout=20)
    wait_rows(log, 3, ROW_TIMEOUT)
    q.close(XVFB)
    assert_clean_end(q, 0, log)


if __name__ == "__main__":
    harness.run([
        test_screenshot_while_logging_fast,
        test_signal_during_settle_ends_without_a_screenshot,
        test_flood_of_signals_gives_one_shutdown_row,
        test_window_closed_while_rows_are_written,
    ])
