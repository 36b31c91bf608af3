# SPDX-License-Identifier: MIT
"""The real binary started with unusual standard streams: a closed descriptor
0, 1 or 2 (`>&-`) must not end up as the X connection, and a console whose
reader has gone (`| head -1`) must not end the run."""

import atexit
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import csvlog  # noqa: E402

XVFB = harness.Xvfb()


def launch(args, redirect="", fixture=None, **popen):
    """qlevel with a shell redirection applied to it (`>&-` closes standard
    output), in a mount namespace with the fixture over /proc/diskstats when
    one is given. The process id is qlevel's own (the shells exec)."""
    run = 'exec "$@" ' + redirect
    cmd = ["sh", "-c", run, "sh", harness.qlevel_binary()] + list(args)
    if fixture is not None:
        script = 'mount --bind "$0" /proc/diskstats || exit 99; ' + run
        cmd = ["unshare", "-m", "--propagation", "private", "sh", "-c", script,
               fixture.path, harness.qlevel_binary()] + list(args)
    proc = subprocess.Popen(cmd, env=XVFB.env(), start_new_session=True, **popen)
    atexit.register(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
    return proc


def find_window(proc, timeout=10.0):
    return harness.wait_window(XVFB, harness.ended_with(proc), timeout)


def close_window(proc, timeout=10.0):
    """WM_DELETE_WINDOW as a window manager sends it; the exit status."""
    wid = find_window(proc)
    harness.x_client(XVFB, [os.path.join(harness.tools_dir(), "wm_delete"), str(wid)])
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        raise AssertionError("the window did not close on WM_DELETE_WINDOW (frozen)")


def events(path):
    return csvlog.events(csvlog.read_lines(path)[1:])


def test_closed_standard_descriptor_becomes_dev_null():
    harness.require_tool("xdotool")
    for fd, redirect in ((0, "<&-"), (1, ">&-"), (2, "2>&-")):
        proc = launch([], redirect, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        find_window(proc)
        time.sleep(1.5)  # a sample report or two, written to descriptor 1
        target = os.readlink("/proc/%d/fd/%d" % (proc.pid, fd))
        assert target == "/dev/null", "%s: descriptor %d is %s" % (redirect, fd, target)
        code = close_window(proc)
        assert code == 0, "%s: status %s" % (redirect, code)


def test_closed_stderr_with_a_failing_log_keeps_the_window():
    # The write-failure report goes to descriptor 2; with 2 closed it used to
    # go into the X connection, which then broke before the window was named.
    if not harness.mount_namespace_available():
        print("skip failing log: needs root and 'unshare -m'", flush=True)
        return
    d = harness.tmpdir("qlevel-stdio-")
    mnt = os.path.join(d, "full")
    os.mkdir(mnt)
    script = ('mount -t tmpfs -o size=16k tmpfs "$0" || exit 99; '
              'head -c 16384 /dev/zero > "$0/filler"; exec "$@" 2>&-')
    cmd = ["unshare", "-m", "--propagation", "private", "sh", "-c", script, mnt,
           harness.qlevel_binary(), "--logging", os.path.join(mnt, "run.csv"),
           "--interval", "0.2"]
    proc = subprocess.Popen(cmd, env=XVFB.env(), stdout=subprocess.DEVNULL,
                            start_new_session=True)
    atexit.register(lambda: proc.poll() is None and os.killpg(proc.pid, signal.SIGKILL))
    find_window(proc)
    time.sleep(1.0)
    code = close_window(proc)
    assert code == 1, "status %s: rows were lost, the run must end 1" % code


def test_console_reader_gone_keeps_window_and_log():
    if not harness.mount_namespace_available():
        print("skip reader gone: needs root and 'unshare -m'", flush=True)
        return
    # A disk to report on, so that a report is printed every second.
    fx = harness.Fixture(harness.diskstats_line("sda", inflight=1, weighted_ms=100))
    d = harness.tmpdir("qlevel-stdio-")
    log = os.path.join(d, "run.csv")
    proc = launch(["--logging", log, "--interval", "0.2"], fixture=fx,
                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    ready, _, _ = select.select([proc.stdout], [], [], 10)
    assert ready, "no report within 10 s"
    first = proc.stdout.readline()  # what `head -1` reads before it goes
    proc.stdout.close()
    assert first.startswith(b"t="), first
    time.sleep(3.0)  # two or three more reports meet the closed pipe
    assert proc.poll() is None, "qlevel ended (%s) when its reader went" % proc.returncode
    code = close_window(proc)
    err = proc.stderr.read()
    assert code == 0, (code, err)
    assert err == b"", err
    ev = events(log)
    assert ev.count("sample") >= 10 and ev.count("shutdown") == 1 and ev[-1] == "shutdown", ev


if __name__ == "__main__":
    harness.run([
        test_closed_standard_descriptor_becomes_dev_null,
        test_closed_stderr_with_a_failing_log_keeps_the_window,
        test_console_reader_gone_keeps_window_and_log,
    ])
