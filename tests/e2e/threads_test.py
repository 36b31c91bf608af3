# SPDX-License-Identifier: MIT
"""The service thread beside the event loop of the real binary: rows logged
at a short interval while the window samples and redraws, a screenshot
captured meanwhile, and the ways such a run ends (the screenshot written, a
signal during the settle time, a flood of signals, the window closed while
rows are written, the X server gone while the screenshot waits for the
display). The ThreadSanitizer build (make test) runs it too; there any data
race ends the process at once with status 66 and a report."""

import os
import signal
import sys
import time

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


def server_gone_while_the_screenshot_waits(d, log, shot):
    """Ends the run's X server once the screenshot waits for the display;
    the run, or None when the screenshot was taken before the server was
    stopped (a machine too busy to stop it within the settle time)."""
    with harness.Xvfb() as x:
        q = harness.QLevel(["--logging", log, "--screenshot", shot], xvfb=x, cwd=d)
        q.find_window(x)
        x.proc.send_signal(signal.SIGSTOP)
        time.sleep(2.0 + 2.0)  # the settle time, and a quiet second's frame
        x.proc.kill()
        x.proc.wait()
        q.wait_exit(EXIT_TIMEOUT)
    return None if os.path.exists(shot) else q


def test_server_gone_while_the_screenshot_waits_for_the_display():
    # A stopped server answers nothing: the event loop's next frame waits
    # for a reply holding the display lock, and the screenshot, due at 2 s,
    # waits for that lock. Killing the server then makes the event loop meet
    # the lost connection while the screenshot still waits.
    for attempt in range(3):
        d = harness.tmpdir("qlevel-threads-")
        log, shot = os.path.join(d, "run.csv"), os.path.join(d, "shot.png")
        q = server_gone_while_the_screenshot_waits(d, log, shot)
        if q:
            break
    assert q, "the server was never stopped before the screenshot"
    ev = assert_clean_end(q, 1, log)
    assert ev == ["sample", "shutdown"], ev
    assert os.listdir(d) == ["run.csv"], os.listdir(d)


if __name__ == "__main__":
    harness.run([
        test_screenshot_while_logging_fast,
        test_signal_during_settle_ends_without_a_screenshot,
        test_flood_of_signals_gives_one_shutdown_row,
        test_window_closed_while_rows_are_written,
        test_server_gone_while_the_screenshot_waits_for_the_display,
    ])
