# SPDX-License-Identifier: MIT
"""Symbolic links that another user planted in a shared directory, with the
real binary run as root. In a sticky world-writable directory (mode 1777,
like /tmp) a link owned by neither the caller nor the directory's owner is
refused, as the kernel's protected-symlinks rule does: the log with status 2,
the screenshot with "cannot write screenshot" and status 1, and the file the
link names is left byte for byte (or not created). A link of the caller's
own, or of the directory's owner, or any link in a directory that is not
shared, is followed as before.

The kernel's own rule (fs.protected_symlinks) is turned off for the test
where it is on and may be changed, and restored afterwards, so that what is
tested is the program's check; where it stays on, the program still refuses
first, and the kernel would refuse the same opens."""

import atexit
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from csvlog import HEADER, read_text, wait_rows, whole_log_events  # noqa: E402

SYSCTL = "/proc/sys/fs/protected_symlinks"
NOBODY = 65534
OLD_LOG = HEADER + "\n2024-03-01T08:15:00Z,qlevel,sample,812,640\n"
OLD_SHOT = b"someone else's file, which must not change\n" * 10


def turn_kernel_rule_off():
    try:
        with open(SYSCTL) as f:
            was = f.read().strip()
        if was == "0":
            return
        with open(SYSCTL, "w") as f:
            f.write("0")
    except OSError:
        return

    def restore():
        with open(SYSCTL, "w") as f:
            f.write(was)
    atexit.register(restore)


if os.geteuid() != 0:
    harness.skip("needs root to give a link to another user")
XVFB = harness.Xvfb()
turn_kernel_rule_off()


def directory(mode, owner):
    d = harness.tmpdir("qlevel-links-")
    os.chown(d, owner, owner)
    os.chmod(d, mode)
    return d


def link(where, target, owner):
    os.symlink(target, where)
    os.lchown(where, owner, owner)
    return where


def snapshot(*dirs):
    """Every name in the directories and every file's bytes."""
    out = {}
    for d in dirs:
        for name in os.listdir(d):
            p = os.path.join(d, name)
            out[p] = os.readlink(p) if os.path.islink(p) else open(p, "rb").read()
    return out


# A directory (mode, owner) holding a link of an owner, and whether the rule
# refuses that link.
LINK_CASES = [
    ("another user's link in a sticky world-writable directory", 0o1777, 0, NOBODY, True),
    ("the caller's own link there", 0o1777, 0, 0, False),
    ("a link of the directory's owner", 0o1777, NOBODY, NOBODY, False),
    ("another user's link in a directory that is not sticky", 0o777, 0, NOBODY, False),
]


def test_log_through_a_link_follows_the_rule():
    for what, mode, dir_owner, link_owner, refused in LINK_CASES:
        for target_exists in (True, False):
            shared, elsewhere = directory(mode, dir_owner), directory(0o755, 0)
            target = os.path.join(elsewhere, "their.csv")
            if target_exists:
                with open(target, "w") as f:
                    f.write(OLD_LOG)
            path = link(os.path.join(shared, "run.csv"), target, link_owner)
            before = snapshot(shared, elsewhere)
            q = harness.QLevel(["--logging", path, "--interval", "0.1"], xvfb=XVFB)
            case = (what, "target exists" if target_exists else "no target")
            if refused:
                status = q.wait_exit(20)
                assert status == 2, (case, status, q.stderr_lines)
                message = ("error: cannot open logging file %s: is another user's symbolic "
                           "link in a shared directory" % path)
                assert q.stderr_lines == [message], (case, q.stderr_lines)
                assert snapshot(shared, elsewhere) == before, (case, "a file changed")
                continue
            wait_rows(target, 3 if target_exists else 2)
            q.signal(signal.SIGTERM)
            assert q.wait_exit(20) == 0, (case, q.stderr_lines)
            text = read_text(target)
            assert text.startswith(OLD_LOG if target_exists else HEADER + "\n"), (case, text)
            assert whole_log_events(text)[-1] == "shutdown", (case, text)
            assert os.path.islink(path), case


def test_screenshot_through_a_link_follows_the_rule():
    for what, mode, dir_owner, link_owner, refused in LINK_CASES:
        shared, elsewhere = directory(mode, dir_owner), directory(0o755, 0)
        target = os.path.join(elsewhere, "their.png")
        with open(target, "wb") as f:
            f.write(OLD_SHOT)
        path = link(os.path.join(shared, "shot.png"), target, link_owner)
        before = snapshot(shared, elsewhere)
        q = harness.QLevel(["--screenshot", path], xvfb=XVFB)
        status = q.wait_exit(30)
        if refused:
            assert status == 1, (what, status, q.stderr_lines)
            assert q.stderr_lines == ["error: cannot write screenshot %s" % path], \
                (what, q.stderr_lines)
            assert snapshot(shared, elsewhere) == before, (what, "a file changed or was left")
            continue
        assert status == 0, (what, q.stderr_lines)
        assert harness.read_png(target)[:2] == (960, 680), what
        assert sorted(snapshot(shared, elsewhere)) == sorted(before), (what, "a file was left")
        assert os.readlink(path) == target, what


if __name__ == "__main__":
    harness.run([
        test_log_through_a_link_follows_the_rule,
        test_screenshot_through_a_link_follows_the_rule,
    ])
