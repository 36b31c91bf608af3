# SPDX-License-Identifier: MIT
"""CSV logging of the real binary when things go wrong around it: the
terminal closes (SIGHUP), a full disk, a row torn by an older run, and an
interval too small to honour."""

import atexit
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from csvlog import HEADER, ROW, complete_rows, read_text, wait_rows, whole_log_events  # noqa: E402

OLD_ROW = "2024-03-01T08:15:00Z,qlevel,sample,812,640\n"

XVFB = harness.Xvfb()


def test_sighup_ends_a_logging_run_with_one_shutdown_row():
    d = harness.tmpdir("qlevel-logfaults-")
    path = os.path.join(d, "run.csv")
    q = harness.QLevel(["--logging", path, "--interval", "0.2"], xvfb=XVFB, cwd=d)
    wait_rows(path, 3)
    q.signal(signal.SIGHUP)
    code = q.wait_exit(10)
    assert code == 0, "status %s" % code
    ev = whole_log_events(read_text(path))
    assert ev.count("shutdown") == 1 and ev[-1] == "shutdown", ev


def test_torn_last_row_of_an_older_run_is_cut_before_appending():
    d = harness.tmpdir("qlevel-logfaults-")
    cases = [
        ("inside the last number", OLD_ROW + "2024-03-01T08:15:05Z,qlevel,sample,812,6"),
        ("inside the stamp", OLD_ROW + "2024-03-01T08:1"),
        ("right after the header", "2024-03-01T08:15:05Z,qlevel,sam"),
        ("CRLF rows, torn", OLD_ROW.replace("\n", "\r\n") + "2024-03-01T08:15:05Z,qlevel,sample,8"),
    ]
    for name, rest in cases:
        path = os.path.join(d, name.replace(" ", "_") + ".csv")
        kept = HEADER + "\n" + rest[:rest.rfind("\n") + 1]
        with open(path, "wb") as f:
            f.write((HEADER + "\n" + rest).encode())
        q = harness.QLevel(["--logging", path], xvfb=XVFB, cwd=d)
        wait_rows(path, kept.count("\n"))  # our first row replaces the torn one
        q.signal(signal.SIGTERM)
        assert q.wait_exit(10) == 0, name
        text = read_text(path)
        assert text.startswith(kept), (name, text)
        assert [ROW.match(x) and ROW.match(x).group(1) for x in text[len(kept):].splitlines()] \
            == ["sample", "shutdown"], (name, text)


def test_full_disk_keeps_whole_rows_and_ends_with_status_1():
    if not harness.mount_namespace_available():
        print("skip full disk: needs root and 'unshare -m'", flush=True)
        return
    d = harness.tmpdir("qlevel-logfaults-")
    mnt = os.path.join(d, "small")
    os.mkdir(mnt)
    # A private 16 KiB tmpfs, three quarters filled: the log gets one page.
    # Two runs on the same log, the second once the filler is gone; after each
    # one the log is copied out and then its status written down.
    script = ('mount -t tmpfs -o size=16k tmpfs "$0" || exit 99; '
              'head -c 12288 /dev/zero > "$0/filler" || exit 98; '
              'for run in 1 2; do "$@"; s=$?; cp "$0/run.csv" "$0.$run.csv"; '
              'echo $s > "$0.$run.status"; rm -f "$0/filler"; done')
    cmd = ["unshare", "-m", "--propagation", "private", "sh", "-c", script, mnt,
           harness.qlevel_binary(), "--logging", os.path.join(mnt, "run.csv"),
           "--interval", "0.01"]
    shell = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=XVFB.env(), start_new_session=True)
    atexit.register(lambda: shell.poll() is None and os.killpg(shell.pid, signal.SIGKILL))

    def run_ends_with(run, rows, seconds):
        """Lets the qlevel of this run log until its log (seen from inside its
        namespace) holds some rows and then for a while more, then SIGTERMs
        it; returns its status and its log."""
        deadline = time.monotonic() + 10
        children = "/proc/%d/task/%d/children" % (shell.pid, shell.pid)
        pid = None
        while pid is None:
            assert time.monotonic() < deadline, "run %d did not start" % run
            for c in open(children).read().split():
                try:
                    if os.readlink("/proc/%s/exe" % c) == os.path.realpath(harness.qlevel_binary()):
                        pid = int(c)
                except OSError:
                    pass
            time.sleep(0.02)
        inside = "/proc/%d/root%s" % (pid, os.path.join(mnt, "run.csv"))
        while complete_rows(inside) < rows:  # the signal handlers are in place
            assert time.monotonic() < deadline, "run %d logged no rows" % run
            time.sleep(0.02)
        time.sleep(seconds)
        assert os.path.exists("/proc/%d" % pid), "run %d ended on its own" % run
        os.kill(pid, signal.SIGTERM)
        status = "%s.%d.status" % (mnt, run)
        while not os.path.exists(status) or not read_text(status).endswith("\n"):
            assert time.monotonic() < deadline + 10, "run %d did not end on SIGTERM" % run
            time.sleep(0.02)
        return int(read_text(status)), read_text("%s.%d.csv" % (mnt, run))

    status, first = run_ends_with(1, 1, 3.0)  # about 300 rows: far more than fit
    assert status == 1, "a run that lost rows ended with status %d" % status
    first_events = whole_log_events(first)
    assert len(first_events) >= 20, first_events
    status, second = run_ends_with(2, len(first_events) + 5, 0.2)
    assert status == 0, "the run with space ended with status %d" % status
    assert second.startswith(first), "the second run changed what was there"
    added = [ROW.match(x) for x in second[len(first):].splitlines()]
    assert all(added) and [m.group(1) for m in added][-1:] == ["shutdown"], second[len(first):]
    assert len(added) >= 5, added
    err = shell.communicate(timeout=10)[1].decode().splitlines()
    assert err == ["error: cannot write logging file %s: No space left on device"
                   % os.path.join(mnt, "run.csv")], err


def test_tiny_interval_writes_at_most_1000_rows_a_second():
    d = harness.tmpdir("qlevel-logfaults-")
    path = os.path.join(d, "run.csv")
    q = harness.QLevel(["--logging", path, "--interval", "1e-300"], xvfb=XVFB, cwd=d)
    wait_rows(path, 2)
    t0 = time.monotonic()
    n0 = complete_rows(path)
    time.sleep(1.0)
    n1 = complete_rows(path)
    elapsed = time.monotonic() - t0
    assert n1 - n0 >= 2, "logging stopped: %d rows" % (n1 - n0)
    # The schedule allows one row per millisecond; no slack on a busy machine
    # can add rows, it only removes some.
    assert n1 - n0 <= 1000 * elapsed * 1.1 + 5, "%d rows in %.2f s" % (n1 - n0, elapsed)
    q.signal(signal.SIGTERM)
    assert q.wait_exit(10) == 0
    ev = whole_log_events(read_text(path))
    assert ev.count("shutdown") == 1, ev.count("shutdown")


if __name__ == "__main__":
    harness.run([
        test_sighup_ends_a_logging_run_with_one_shutdown_row,
        test_torn_last_row_of_an_older_run_is_cut_before_appending,
        test_full_disk_keeps_whole_rows_and_ends_with_status_1,
        test_tiny_interval_writes_at_most_1000_rows_a_second,
    ])
