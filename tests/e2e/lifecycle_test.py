# SPDX-License-Identifier: MIT
"""How the real binary ends: closed by the window manager (WM_DELETE_WINDOW)
it exits 0, also while it is sampling; without a display it reports that and
exits 1 before creating anything; when no thread can be made for logging or
the screenshot (the user's process limit reached) it says so and exits 1,
the log closed with its shutdown row."""

import os
import pwd
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from csvlog import read_text, whole_log_events  # noqa: E402


def test_wm_delete_ends_with_status_0():
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x)
        q.find_window(x)
        # Let it reach the event loop and take a sample or two first.
        q.wait_line(r"^t=\s*\d+\.\ds$|^qlevel: ", timeout=10)
        q.close(x)
        code = q.wait_exit(timeout=10)
        assert code == 0, "exit status %d; stderr: %r" % (code, q.stderr_lines)
        assert q.stderr_lines == [], q.stderr_lines


def test_no_display_is_status_1():
    q = harness.QLevel(env={"DISPLAY": ""})
    code = q.wait_exit(timeout=10)
    assert code == 1, code
    assert q.stderr_lines == ["qlevel: cannot open display"], q.stderr_lines
    assert q.stdout_lines == [], q.stdout_lines

    q = harness.QLevel()  # DISPLAY unset altogether
    assert q.wait_exit(timeout=10) == 1
    assert q.stderr_lines == ["qlevel: cannot open display"], q.stderr_lines


def test_no_service_thread_is_status_1_with_the_shutdown_row():
    # RLIMIT_NPROC counts every process and thread of the user and binds
    # only an unprivileged one: as nobody, with a limit of 1 the run itself
    # uses it up, so creating the thread fails with EAGAIN.
    if os.geteuid() != 0:
        harness.skip("needs root to run qlevel as nobody")
    harness.require_tool("setpriv")
    harness.require_tool("prlimit")
    nobody = pwd.getpwnam("nobody")
    d = harness.tmpdir("qlevel-nproc-")
    os.chown(d, nobody.pw_uid, nobody.pw_gid)
    log, shot = os.path.join(d, "run.csv"), os.path.join(d, "shot.png")
    # LeakSanitizer (the ASan build) checks at exit from a thread of its own,
    # which the limit forbids as well.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env = {"ASAN_OPTIONS": (asan + ":" if asan else "") + "detect_leaks=0"}
    cases = [
        ("logging", ["--logging", log]),
        ("screenshot", ["--screenshot", shot]),
        ("both", ["--logging", log, "--screenshot", shot]),
    ]
    with harness.Xvfb() as x:
        for what, args in cases:
            if os.path.exists(log):
                os.unlink(log)
            cmd = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                   "--clear-groups", "prlimit", "--nproc=1:1", "--",
                   os.path.abspath(harness.qlevel_binary())] + args
            r = subprocess.run(cmd, env=x.env(env), cwd=d, capture_output=True, text=True,
                               timeout=60)
            assert r.returncode == 1, (what, r.returncode, r.stderr)
            assert r.stderr.splitlines() == [
                "error: cannot start the service thread: Resource temporarily unavailable"
            ], (what, r.stderr)
            if "--logging" in args:
                assert whole_log_events(read_text(log)) == ["shutdown"], (what, read_text(log))
            assert not os.path.exists(shot), what


if __name__ == "__main__":
    harness.run([test_wm_delete_ends_with_status_0, test_no_display_is_status_1,
                 test_no_service_thread_is_status_1_with_the_shutdown_row])
