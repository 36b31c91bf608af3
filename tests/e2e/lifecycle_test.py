# SPDX-License-Identifier: MIT
"""How the real binary ends: closed by the window manager (WM_DELETE_WINDOW)
it exits 0, also while it is sampling; without a display it reports that and
exits 1 before creating anything."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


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


if __name__ == "__main__":
    harness.run([test_wm_delete_ends_with_status_0, test_no_display_is_status_1])
