# SPDX-License-Identifier: MIT
"""The CSV log and the screenshot of the real binary against limits and
changes from outside the run: a file size limit (ulimit -f, here through
prlimit), a second run on the same log on a small disk, the log emptied or
cut under a running logger (logrotate's copytruncate), the log deleted while
written, and an older run's torn row. Whatever happens, the log holds the
header and whole rows only (no NUL byte), and a run that lost rows does not
end with status 0."""

import atexit
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from csvlog import HEADER, complete_rows, read_text, wait_rows, whole_log_events  # noqa: E402

XVFB = harness.Xvfb()
QLEVEL = os.path.abspath(harness.qlevel_binary())  # started from other directories
OLD_SHOT = b"an older screenshot, far smaller than the new one\n" * 20


def tmpdir():
    return harness.tmpdir("qlevel-limits-", 0o755)


def whole_rows(text):
    """The events of a log that must be the header and whole rows only."""
    assert "\0" not in text, "a NUL byte in the log"
    return whole_log_events(text)


def wait_stderr(q, line, timeout=20.0):
    """Wait until the run has printed line on standard error, while it runs."""
    deadline = time.monotonic() + timeout
    while line not in q.stderr_lines:
        assert q.proc.poll() is None, "the run ended (status %s) before printing %r; stderr %r" % (
            q.proc.returncode, line, q.stderr_lines)
        assert time.monotonic() < deadline, "no %r on stderr: %r" % (line, q.stderr_lines)
        time.sleep(0.02)


def end_with_sigterm(q):
    q.signal(signal.SIGTERM)
    return q.wait_exit(20)


def limited(fsize, args, cwd):
    """qlevel with a file size limit of fsize bytes, as `ulimit -f` sets it."""
    return harness.QLevel(["--fsize=%d" % fsize, "--", QLEVEL] + args,
                          xvfb=XVFB, cwd=cwd, binary="prlimit")


def test_file_size_limit_cuts_the_log_back_to_whole_rows():
    harness.require_tool("prlimit")
    d = tmpdir()
    path = os.path.join(d, "run.csv")
    q = limited(4096, ["--logging", path, "--interval", "0.01"], d)
    message = "error: cannot write logging file %s: File too large" % path
    wait_stderr(q, message)
    status = end_with_sigterm(q)
    assert status == 1, "a run that lost rows ended with status %s" % status
    assert q.stderr_lines == [message], q.stderr_lines
    text = read_text(path)
    assert len(text) <= 4096, len(text)
    assert len(whole_rows(text)) >= 20, text


def test_file_size_limit_fails_the_screenshot_and_leaves_the_old_file():
    harness.require_tool("prlimit")
    d = tmpdir()
    shot, log = os.path.join(d, "shot.png"), os.path.join(d, "run.csv")
    with open(shot, "wb") as f:
        f.write(OLD_SHOT)
    # The log's few rows fit in 64 KiB, the PNG (about 2 MB) does not.
    q = limited(65536, ["--screenshot", shot, "--logging", log, "--interval", "0.1"], d)
    status = q.wait_exit(30)
    assert status == 1, "status %s, stderr %r" % (status, q.stderr_lines)
    assert q.stderr_lines == ["error: cannot write screenshot %s" % shot], q.stderr_lines
    assert sorted(os.listdir(d)) == ["run.csv", "shot.png"], "left behind: %r" % os.listdir(d)
    with open(shot, "rb") as f:
        assert f.read() == OLD_SHOT, "the old screenshot changed"
    events = whole_rows(read_text(log))
    assert events[-1:] == ["shutdown"] and events.count("shutdown") == 1, events


class Namespace:
    """A private mount namespace holding a small tmpfs at mnt, kept by a
    sleeping process; programs join it through nsenter."""

    def __init__(self, mnt, size):
        self.proc = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "sh", "-c",
             'mount -t tmpfs -o size=%s tmpfs "$0" && echo ready && exec sleep 600' % size, mnt],
            stdout=subprocess.PIPE, start_new_session=True)
        atexit.register(harness.stop_process, self.proc)
        assert self.proc.stdout.readline() == b"ready\n", "the tmpfs was not mounted"

    def outside(self, path):
        """The path, inside the namespace, as seen from this process."""
        return "/proc/%d/root%s" % (self.proc.pid, path)

    def qlevel(self, args):
        return harness.QLevel(["-t", str(self.proc.pid), "-m", "--", QLEVEL]
                              + args, xvfb=XVFB, binary="nsenter")


def test_second_run_on_a_locked_log_is_refused_and_the_full_disk_keeps_whole_rows():
    if not harness.mount_namespace_available():
        print("skip two runs on one log: needs root and 'unshare -m'", flush=True)
        return
    harness.require_tool("nsenter")
    mnt = tmpdir()
    ns = Namespace(mnt, "16k")
    log = os.path.join(mnt, "run.csv")
    first = ns.qlevel(["--logging", log, "--interval", "0.01"])
    wait_rows(ns.outside(log), 3)
    second = ns.qlevel(["--logging", log, "--interval", "0.01"])
    status = second.wait_exit(20)
    assert status == 2, "the second run on a locked log: status %s" % status
    assert second.stderr_lines == ["error: cannot open logging file %s: another run holds it"
                                   % log], second.stderr_lines
    wait_stderr(first, "error: cannot write logging file %s: No space left on device" % log)
    assert end_with_sigterm(first) == 1
    assert len(whole_rows(read_text(ns.outside(log)))) >= 20


def test_log_truncated_under_a_running_logger_stays_a_log():
    d = tmpdir()
    row_start = len(HEADER) + 1
    cases = [
        # what, size to cut the file to, bytes of a torn row cut off
        ("emptied, as copytruncate does", 0, 0),
        ("cut inside the first row", row_start + 10, 10),
        ("cut inside the header", 20, 0),
    ]
    for what, size, torn in cases:
        path = os.path.join(d, "run%d.csv" % size)
        q = harness.QLevel(["--logging", path, "--interval", "0.2"], xvfb=XVFB, cwd=d)
        wait_rows(path, 3)
        subprocess.run(["cp", path, path + ".1"], check=True)
        subprocess.run(["truncate", "-s", str(size), path], check=True)
        harness.wait_for("%s: no header and two rows again: %r" % (what, read_text(path)),
                         lambda: read_text(path).startswith(HEADER + "\n")
                         and complete_rows(path) >= 2, 20)
        assert end_with_sigterm(q) == 0, what
        rotated = read_text(path)
        assert whole_rows(rotated)[-1] == "shutdown", (what, rotated)
        expected = ["warning: logging file %s ended inside a row: cut %d bytes" % (path, torn)]
        assert q.stderr_lines == (expected if torn else []), (what, q.stderr_lines)
        # The next run takes the file as its own log and appends to it.
        again = harness.QLevel(["--logging", path, "--interval", "0.2"], xvfb=XVFB, cwd=d)
        wait_rows(path, complete_rows(path) + 2)
        assert end_with_sigterm(again) == 0, (what, again.stderr_lines)
        after = read_text(path)
        assert after.startswith(rotated), what
        assert whole_rows(after)[-1] == "shutdown", (what, after)


def test_log_deleted_while_written_is_reported_and_fails_the_run():
    d = tmpdir()
    path = os.path.join(d, "run.csv")
    q = harness.QLevel(["--logging", path, "--interval", "0.05"], xvfb=XVFB, cwd=d)
    wait_rows(path, 3)
    os.unlink(path)
    message = "error: logging file %s was deleted; its later rows are lost" % path
    wait_stderr(q, message)
    status = end_with_sigterm(q)
    assert status == 1, "a run whose log was deleted ended with status %s" % status
    assert q.stderr_lines == [message], q.stderr_lines
    assert os.listdir(d) == [], "a new file appeared: %r" % os.listdir(d)


def test_torn_row_of_an_older_run_is_cut_with_its_size_said():
    d = tmpdir()
    old = HEADER + "\n2024-03-01T08:15:00Z,qlevel,sample,812,640\n"
    cases = [
        # what, the torn tail, what stderr says
        ("torn in a value", "2024-03-01T08:15:05Z,qlevel,sample,81",
         "warning: logging file %s ended inside a row: cut 37 bytes"),
        ("one byte", "2", "warning: logging file %s ended inside a row: cut 1 byte"),
        ("whole rows", "", None),
    ]
    for what, tail, said in cases:
        path = os.path.join(d, what.replace(" ", "_") + ".csv")
        with open(path, "w") as f:
            f.write(old + tail)
        q = harness.QLevel(["--logging", path, "--interval", "10"], xvfb=XVFB, cwd=d)
        wait_rows(path, 2)
        assert end_with_sigterm(q) == 0, what
        assert q.stderr_lines == ([said % path] if said else []), (what, q.stderr_lines)
        text = read_text(path)
        assert text.startswith(old) and whole_rows(text) == ["sample", "sample", "shutdown"], \
            (what, text)


if __name__ == "__main__":
    harness.run([
        test_file_size_limit_cuts_the_log_back_to_whole_rows,
        test_file_size_limit_fails_the_screenshot_and_leaves_the_old_file,
        test_second_run_on_a_locked_log_is_refused_and_the_full_disk_keeps_whole_rows,
        test_log_truncated_under_a_running_logger_stays_a_log,
        test_log_deleted_while_written_is_reported_and_fails_the_run,
        test_torn_row_of_an_older_run_is_cut_with_its_size_said,
    ])
