# SPDX-License-Identifier: MIT
"""CSV logging of the real binary: where the log goes, when a run may append
to an existing file, the sampling schedule, the logged values and every way
the process ends (signals, window close, a full disk)."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from csvlog import HEADER, ROW, complete_rows, events, read_lines, wait_rows  # noqa: E402

XVFB = harness.Xvfb()


def row_arrival_times(path, count, timeout):
    """Times (time.monotonic()) at which the log grew to 1, 2, ... count data rows."""
    times, seen = [], 0
    deadline = time.monotonic() + timeout
    while len(times) < count and time.monotonic() < deadline:
        n = complete_rows(path)
        while seen < n:
            seen += 1
            times.append(time.monotonic())
        time.sleep(0.01)
    return times


def namespace_or_note(name):
    """Fixture runs need a private mount namespace (root); without one the
    case is noted as skipped and the other cases still run."""
    if harness.mount_namespace_available():
        return True
    print("skip %s: needs root and 'unshare -m'" % name, flush=True)
    return False


def start(args, cwd, fixture=None):
    return harness.QLevel(args, xvfb=XVFB, cwd=cwd, fixture=fixture)


def stop_with(q, sig):
    q.signal(sig)
    return q.wait_exit(10)


# ---------------------------------------------------------------- where and whether to append

def test_new_log_in_missing_directories_then_append():
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "logs", "2024", "run.csv")
    for run in range(2):
        q = start(["--logging", path], d)
        wait_rows(path, 1 + 2 * run)
        assert stop_with(q, signal.SIGTERM) == 0
    lines = read_lines(path)
    assert lines[0] == HEADER, lines
    assert lines.count(HEADER) == 1, "the second run must not repeat the header"
    assert events(lines) == ["sample", "shutdown", "sample", "shutdown"], lines


def test_relative_log_path_below_cwd():
    d = harness.tmpdir("qlevel-logging-")
    q = start(["--logging=./out/run.csv"], d)
    wait_rows(os.path.join(d, "out", "run.csv"), 1)
    assert stop_with(q, signal.SIGINT) == 0


def test_mismatching_header_is_refused_and_file_untouched():
    d = harness.tmpdir("qlevel-logging-")
    # (name, content, the found line as the message shows it: bytes that
    # would cut the message short or act on the terminal are escaped)
    cases = [
        ("another order", b"timestamp,app,event,disk_write_sectors,disk_read_sectors\n1,2\n",
         "timestamp,app,event,disk_write_sectors,disk_read_sectors"),
        ("trailing space", (HEADER + " \n").encode(), HEADER + " "),
        ("column missing", b"timestamp,app,event,disk_read_sectors\n",
         "timestamp,app,event,disk_read_sectors"),
        ("NUL byte", b"timestamp,app\0,event\n", "timestamp,app\\0,event"),
        ("escape byte", b"\x1b[2Jtimestamp,\x7f\tapp\n", "\\x1b[2Jtimestamp,\\x7f\\x09app"),
    ]
    for name, content, first in cases:
        path = os.path.join(d, name.replace(" ", "_") + ".csv")
        with open(path, "wb") as f:
            f.write(content)
        q = start(["--logging", path], d)
        status = q.wait_exit(10)
        assert status == 2, (name, status)
        expected = ("error: logging file %s exists with different header '%s', expected '%s'; "
                    "refusing to append/truncate" % (path, first, HEADER))
        assert q.stderr_lines == [expected], (name, q.stderr_lines)
        # Refused before tracking started: no console report either.
        assert q.stdout_lines == [], (name, q.stdout_lines)
        with open(path, "rb") as f:
            assert f.read() == content, name + ": file changed"


def test_device_of_nul_bytes_is_refused_with_the_whole_message():
    # /dev/full reads as endless NUL bytes: its "first line" is the 4095
    # bytes read, each shown as \0, and the message still ends as it should.
    q = start(["--logging", "/dev/full"], harness.tmpdir("qlevel-logging-"))
    assert q.wait_exit(10) == 2
    assert len(q.stderr_lines) == 1, q.stderr_lines
    expected = ("error: logging file /dev/full exists with different header '%s', "
                "expected '%s'; refusing to append/truncate" % ("\\0" * 4095, HEADER))
    assert q.stderr_lines[0] == expected, q.stderr_lines[0][-200:]


def test_crlf_header_is_accepted():
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "crlf.csv")
    old = (HEADER + "\r\n2024-03-01T08:15:00Z,qlevel,sample,1,2\r\n").encode()
    with open(path, "wb") as f:
        f.write(old)
    q = start(["--logging", path], d)
    wait_rows(path, 2)
    assert stop_with(q, signal.SIGTERM) == 0
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(old), data
    assert events(data[len(old):].decode().splitlines()) == ["sample", "shutdown"], data


def test_unwritable_log_path():
    d = harness.tmpdir("qlevel-logging-")
    with open(os.path.join(d, "plain"), "w") as f:
        f.write("x")
    path = os.path.join(d, "plain", "sub", "run.csv")
    q = start(["--logging", path], d)
    assert q.wait_exit(10) == 2
    assert q.stderr_lines == ["error: cannot open logging file %s: Not a directory" % path], \
        q.stderr_lines


# ---------------------------------------------------------------- schedule and endings

def test_default_interval_rows_at_start_and_every_5_seconds_until_sigint():
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "run.csv")
    t0 = time.monotonic()
    q = start(["--logging", path], d)
    times = row_arrival_times(path, 3, timeout=14)
    assert len(times) == 3, times
    assert times[0] - t0 < 2.0, "first row %.2f s after start" % (times[0] - t0)
    for a, b in zip(times, times[1:]):
        assert 4.5 <= b - a <= 6.0, "rows %.2f s apart" % (b - a)
    assert stop_with(q, signal.SIGINT) == 0
    assert events(read_lines(path)) == ["sample"] * 3 + ["shutdown"]


def test_short_interval_with_screenshot():
    d = harness.tmpdir("qlevel-logging-")
    path, shot = os.path.join(d, "run.csv"), os.path.join(d, "shot.png")
    q = start(["--logging", path, "--interval", "0.5", "--screenshot", shot], d)
    assert q.wait_exit(15) == 0
    # Samples at 0, 0.5, 1.0, 1.5 s; the one due at 2.0 s gives way to the screenshot.
    assert events(read_lines(path)) == ["sample"] * 4 + ["shutdown"], read_lines(path)
    assert os.path.getsize(shot) > 0
    assert q.stderr_lines == ["screenshot written to " + shot], q.stderr_lines


def test_endless_intervals_wait_instead_of_spinning():
    d = harness.tmpdir("qlevel-logging-")
    for value in ("inf", "1e400"):
        path = os.path.join(d, value + ".csv")
        q = start(["--logging", path, "--interval", value], d)
        wait_rows(path, 1)
        time.sleep(1.0)
        assert q.proc.poll() is None, "ended early"
        with open("/proc/%d/stat" % q.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu_s = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        assert cpu_s < 0.8, "%s: %.2f s of CPU in about a second" % (value, cpu_s)
        assert stop_with(q, signal.SIGTERM) == 0
        assert events(read_lines(path)) == ["sample", "shutdown"], value


def test_stopped_process_writes_no_burst_when_continued():
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "run.csv")
    q = start(["--logging", path, "--interval", "0.5"], d)
    wait_rows(path, 2)
    q.signal(signal.SIGSTOP)
    time.sleep(3.0)
    before = len(read_lines(path)) - 1
    q.signal(signal.SIGCONT)
    time.sleep(0.3)
    after_cont = len(read_lines(path)) - 1
    time.sleep(1.6)
    later = len(read_lines(path)) - 1
    assert after_cont - before <= 1, "%d rows right after SIGCONT" % (after_cont - before)
    assert 2 <= later - after_cont <= 4, "%d rows in 1.6 s" % (later - after_cont)
    assert stop_with(q, signal.SIGTERM) == 0
    assert events(read_lines(path)).count("shutdown") == 1


def test_window_closed_during_settle_ends_normally():
    d = harness.tmpdir("qlevel-logging-")
    path, shot = os.path.join(d, "run.csv"), os.path.join(d, "shot.png")
    t0 = time.monotonic()
    q = start(["--logging", path, "--interval", "0.1", "--screenshot", shot], d)
    q.find_window(XVFB)
    time.sleep(max(0.0, 1.3 - (time.monotonic() - t0)))
    q.close(XVFB)
    assert q.wait_exit(10) == 0
    assert not os.path.exists(shot), "the window was closed before the settle time"
    ev = events(read_lines(path))
    assert ev.count("shutdown") == 1 and ev[-1] == "shutdown", ev


def test_ctrl_q_ends_normally_with_one_shutdown_row():
    # Pressed with nothing focused, and with the "Top:" entry focused, which
    # takes every other letter.
    for click_first in (None, layout.centre(layout.ENTRY)):
        d = harness.tmpdir("qlevel-logging-")
        path = os.path.join(d, "run.csv")
        q = start(["--logging", path, "--interval", "0.2"], d)
        w = q.find_window(XVFB)
        wait_rows(path, 2)
        if click_first:
            harness.click(XVFB, w, *click_first)
        harness.keys(XVFB, w, "ctrl+q")
        code = q.wait_exit(10)
        assert code == 0, "exit status %d after Ctrl+Q (%r); stderr: %r" % (
            code, click_first, q.stderr_lines)
        ev = events(read_lines(path))
        assert ev.count("shutdown") == 1 and ev[-1] == "shutdown", ev


def test_full_disk_is_reported_once_and_logging_goes_on():
    if not namespace_or_note("full disk"):
        return
    d = harness.tmpdir("qlevel-logging-")
    mnt = os.path.join(d, "small")
    os.mkdir(mnt)
    path = os.path.join(mnt, "run.csv")
    # A private 16 KiB tmpfs, three quarters filled: the log gets one page.
    script = ('mount -t tmpfs -o size=16k tmpfs "$0" || exit 99; '
              'head -c 12288 /dev/zero > "$0/filler" || exit 98; exec "$@"')
    cmd = ["unshare", "-m", "--propagation", "private", "sh", "-c", script, mnt,
           harness.qlevel_binary(), "--logging", path, "--interval", "0.01"]
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=XVFB.env(), start_new_session=True)
    time.sleep(3.0)  # about 300 rows: far more than fit
    alive = proc.poll() is None
    proc.send_signal(signal.SIGTERM)
    _, err = proc.communicate(timeout=10)
    assert alive, "the program stopped on a full disk: %r" % err
    assert proc.returncode == 1, "rows were lost: status %d, %r" % (proc.returncode, err)
    assert err.decode().splitlines() == [
        "error: cannot write logging file %s: No space left on device" % path], err


# ---------------------------------------------------------------- the values

def test_logged_values_are_sector_totals_of_all_lines():
    if not namespace_or_note("sector totals"):
        return
    text = (harness.diskstats_line("sda", sectors_read=1000, sectors_written=2000)
            + harness.diskstats_line("sda1", minor=1, sectors_read=300, sectors_written=400)
            + harness.diskstats_line("loop0", major=7, sectors_read=20, sectors_written=30)
            + harness.diskstats_line("nvme0n1", major=259, sectors_read=5000000000,
                                     sectors_written=6000000000)
            + "8 16 sdb 1 2\n")
    fx = harness.Fixture(text)
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "values.csv")
    q = start(["--logging", path], d, fixture=fx)
    lines = wait_rows(path, 1)
    assert stop_with(q, signal.SIGTERM) == 0
    m = ROW.match(lines[1])
    assert m and m.group(1) == "sample", lines
    assert (m.group(2), m.group(3)) == ("5000001320", "6000002430"), lines[1]


def test_logged_values_are_empty_without_the_counter_file():
    if not namespace_or_note("no values"):
        return
    fx = harness.Fixture(harness.diskstats_line("sda", sectors_read=5, sectors_written=6))
    fx.vanish()
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "none.csv")
    q = start(["--logging", path], d, fixture=fx)
    lines = wait_rows(path, 1)
    assert stop_with(q, signal.SIGTERM) == 0
    assert lines[1].endswith(",qlevel,sample,,"), lines


def values_of(path):
    """(event, read, written) of every data row."""
    lines = read_lines(path)
    assert lines and lines[0] == HEADER, lines[:1]
    rows = [ROW.match(line) for line in lines[1:]]
    assert all(rows), "malformed rows in %r" % lines
    return [m.groups() for m in rows]


def wait_for_values(path, want, timeout=10.0):
    """Until the last row holds want (read, written)."""
    wait_rows(path, 1, timeout)
    deadline = time.monotonic() + timeout
    while values_of(path)[-1][1:] != want:
        assert time.monotonic() < deadline, "no row with %r: %r" % (want, values_of(path))
        time.sleep(0.02)


def test_rows_while_the_counter_file_cannot_be_read_have_no_values():
    if not namespace_or_note("unreadable for a moment"):
        return
    fx = harness.Fixture(harness.diskstats_line("sda", sectors_read=5, sectors_written=6))
    d = harness.tmpdir("qlevel-logging-")
    path = os.path.join(d, "gap.csv")
    q = start(["--logging", path, "--interval", "0.2"], d, fixture=fx)
    # Readable, unreadable for a moment, back, then a file without devices.
    steps = [(None, ("5", "6")), (fx.vanish, ("", "")), (fx.restore, ("5", "6")),
             (lambda: fx.write(""), ("0", "0"))]
    for change, want in steps:
        if change:
            change()
        wait_for_values(path, want)
    assert stop_with(q, signal.SIGTERM) == 0
    rows = values_of(path)
    assert rows[-1] == ("shutdown", "", ""), rows[-1]
    runs = [values for k, (_, *values) in enumerate(rows[:-1])
            if k == 0 or rows[k - 1][1:] != tuple(values)]
    assert runs == [list(want) for _, want in steps], rows


if __name__ == "__main__":
    harness.run([
        test_new_log_in_missing_directories_then_append,
        test_relative_log_path_below_cwd,
        test_mismatching_header_is_refused_and_file_untouched,
        test_device_of_nul_bytes_is_refused_with_the_whole_message,
        test_crlf_header_is_accepted,
        test_unwritable_log_path,
        test_default_interval_rows_at_start_and_every_5_seconds_until_sigint,
        test_short_interval_with_screenshot,
        test_endless_intervals_wait_instead_of_spinning,
        test_stopped_process_writes_no_burst_when_continued,
        test_window_closed_during_settle_ends_normally,
        test_ctrl_q_ends_normally_with_one_shutdown_row,
        test_full_disk_is_reported_once_and_logging_goes_on,
        test_logged_values_are_sector_totals_of_all_lines,
        test_logged_values_are_empty_without_the_counter_file,
        test_rows_while_the_counter_file_cannot_be_read_have_no_values,
    ])
