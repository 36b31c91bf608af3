# SPDX-License-Identifier: MIT
"""Output paths that would block an open: a FIFO (or a socket) given as the
screenshot or log path is refused at start with its message and status, and a
FIFO that appears only while the window settles fails the screenshot instead
of freezing the window and the signal handling."""

import atexit
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

XVFB = harness.Xvfb()
# Far longer than a refusal takes; a run that blocks in an open never ends.
NO_HANG_SECONDS = 10




def make_fifo(path):
    os.mkfifo(path)


def make_socket(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    atexit.register(s.close)


def test_fifo_or_socket_paths_are_refused_at_start():
    cases = [
        # option, make the path, expected stderr (after "error: "), status
        ("--screenshot", make_fifo, "cannot write screenshot {p}", 1),
        ("--screenshot", make_socket, "cannot write screenshot {p}", 1),
        ("--logging", make_fifo, "cannot open logging file {p}: is a FIFO (named pipe)", 2),
        ("--logging", make_socket, "cannot open logging file {p}: is a socket", 2),
    ]
    for option, make, message, status in cases:
        d = harness.tmpdir("qlevel-block-")
        path = os.path.join(d, "target")
        make(path)
        # The other output, so the refusal is shown to come before it is touched.
        other = ["--logging", os.path.join(d, "run.csv")] if option == "--screenshot" else \
                ["--screenshot", os.path.join(d, "shot.png")]
        t0 = time.monotonic()
        q = harness.QLevel([option, path] + other, xvfb=XVFB, cwd=d)
        code = q.wait_exit(NO_HANG_SECONDS)
        took = time.monotonic() - t0
        what = "%s %s" % (option, make.__name__)
        assert code == status, (what, code, q.stderr_lines)
        assert q.stderr_lines == ["error: " + message.format(p=path)], (what, q.stderr_lines)
        assert sorted(os.listdir(d)) == ["target"], (what, os.listdir(d))
        print("  %s refused after %.2f s" % (what, took), flush=True)


def test_fifo_appearing_during_the_settle_fails_the_screenshot():
    for attempt in range(3):
        d = harness.tmpdir("qlevel-block-")
        shot, log = os.path.join(d, "shot.png"), os.path.join(d, "run.csv")
        q = harness.QLevel(["--screenshot", shot, "--logging", log], xvfb=XVFB, cwd=d)
        q.find_window(XVFB)
        try:
            os.mkfifo(shot)
            break
        except FileExistsError:  # the window came up so late that the screenshot won
            q.wait_exit(NO_HANG_SECONDS)
            print("  (the screenshot was taken before the FIFO appeared; again)", flush=True)
    else:
        raise AssertionError("could not create the FIFO before the settle time")
    assert q.wait_exit(NO_HANG_SECONDS) == 1, q.stderr_lines
    assert q.stderr_lines == ["error: cannot write screenshot " + shot], q.stderr_lines
    with open(log) as f:
        assert [line.split(",")[2] for line in f.read().splitlines()[1:]] == ["sample", "shutdown"]
    assert sorted(os.listdir(d)) == ["run.csv", "shot.png"], os.listdir(d)


if __name__ == "__main__":
    harness.run([
        test_fifo_or_socket_paths_are_refused_at_start,
        test_fifo_appearing_during_the_settle_fails_the_screenshot,
    ])
