# SPDX-License-Identifier: MIT
"""--screenshot over an existing file: a run that cannot write the whole PNG
(a full disk) fails with status 1 and leaves the old file byte for byte and
nothing else; a run that can replaces it with a complete PNG, keeping its
permissions, and leaves no temporary file."""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

XVFB = harness.Xvfb()
OLD = b"an older screenshot, far smaller than the new one\n" * 20


def tmpdir():
    return harness.tmpdir("qlevel-replace-", 0o755)


def test_full_disk_leaves_the_old_screenshot_and_nothing_else():
    harness.require_mount_namespace()
    d = tmpdir()
    full, old = os.path.join(d, "full"), os.path.join(d, "old.png")
    os.mkdir(full)
    with open(old, "wb") as f:
        f.write(OLD)
    # In a private mount namespace: a 64 KiB tmpfs holding the old file; the
    # PNG (about 2 MB) cannot fit. What the tmpfs holds afterwards is copied
    # out before the namespace, and the tmpfs with it, goes away.
    script = ('mount -t tmpfs -o size=64k tmpfs "$1" || exit 99; cp "$2" "$1/shot.png"; '
              '"$3" --screenshot "$1/shot.png"; status=$?; '
              'ls -A "$1" > "$2.listing"; cp "$1/shot.png" "$2.after"; exit $status')
    q = harness.QLevel(["-m", "--propagation", "private", "sh", "-c", script, "sh",
                        full, old, harness.qlevel_binary()], xvfb=XVFB, cwd=d,
                       binary="unshare")
    assert q.wait_exit(20) == 1, q.stderr_lines
    assert q.stderr_lines == ["error: cannot write screenshot %s/shot.png" % full], q.stderr_lines
    with open(old + ".listing") as f:
        assert f.read().split() == ["shot.png"], "the tmpfs held more than the old file"
    with open(old + ".after", "rb") as f:
        after = f.read()
    assert after == OLD, "the old screenshot changed (%d bytes now)" % len(after)


def test_written_screenshot_replaces_the_old_file_whole():
    d = tmpdir()
    shot = os.path.join(d, "shot.png")
    with open(shot, "wb") as f:
        f.write(OLD)
    os.chmod(shot, 0o604)
    q = harness.QLevel(["--screenshot", shot], xvfb=XVFB, cwd=d)
    assert q.wait_exit(20) == 0, q.stderr_lines
    w, h, _ = harness.read_png(shot)
    assert (w, h) == (960, 680), (w, h)
    assert stat.S_IMODE(os.stat(shot).st_mode) == 0o604, oct(os.stat(shot).st_mode)
    assert os.listdir(d) == ["shot.png"], os.listdir(d)


if __name__ == "__main__":
    harness.run([
        test_written_screenshot_replaces_the_old_file_whole,
        # Last: without root it skips the whole file.
        test_full_disk_leaves_the_old_screenshot_and_nothing_else,
    ])
