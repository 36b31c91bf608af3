# SPDX-License-Identifier: MIT
"""--screenshot on the real binary: the file decodes (Python's zlib and
ImageMagick) to what xwd sees of the window, directories are created, and
every failure gives its message and status 1."""

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

XVFB = harness.Xvfb()




def xwd_pixels(window):
    """The window's inside as xwd captures it: (width, height, RGB bytes)."""
    harness.require_tool("xwd")
    dump = subprocess.run(["xwd", "-silent", "-nobdrs", "-id", str(window)],
                          env=XVFB.env(), capture_output=True, check=True).stdout
    return magick_pixels("xwd:-", dump)


def magick_pixels(source, data=None):
    harness.require_tool("convert")
    size = subprocess.run(["identify", "-format", "%w %h", source], input=data,
                          capture_output=True, check=True).stdout.split()
    raw = subprocess.run(["convert", source, "-depth", "8", "rgb:-"], input=data,
                         capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), raw


def python_pixels(path):
    w, h, rows = harness.read_png(path)
    return w, h, bytes(c for row in rows for px in row for c in px)


def log_events(path):
    with open(path) as f:
        return [line.split(",")[2] for line in f.read().splitlines()[1:]]


def test_screenshot_decodes_to_what_xwd_sees():
    d = harness.tmpdir("qlevel-shot-")
    shot = os.path.join(d, "shot.png")
    t0 = time.monotonic()
    # A themed background: its channels differ, so a swapped order shows.
    q = harness.QLevel(["--theme", "nord", "--screenshot", shot], xvfb=XVFB, cwd=d)
    win = q.find_window(XVFB)
    # Captures before the program's own one, three before the first sample
    # and three after it: pixels that differ between the two moments change
    # with every sample and are left out of the comparison. xwd does not wait
    # for a frame to be finished, so of each three the two that agree best
    # stand for that moment (a capture of a redraw half done drops out).
    groups = ([], [])
    for group, at in ((0, 0.3), (0, 0.55), (0, 0.8), (1, 1.25), (1, 1.5), (1, 1.75)):
        time.sleep(max(0.0, at - (time.monotonic() - t0)))
        groups[group].append(xwd_pixels(win))
    assert q.wait_exit(15) == 0, q.stderr_lines
    assert q.stderr_lines == ["screenshot written to " + shot], q.stderr_lines

    w, h, ours = python_pixels(shot)
    assert (w, h) == (960, 680), (w, h)
    assert magick_pixels(shot) == (w, h, ours), "ImageMagick and zlib decode differently"
    for cw, ch, _ in groups[0] + groups[1]:
        assert (cw, ch) == (w, h), "xwd saw %dx%d" % (cw, ch)

    def agreement(a, b):
        return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] == b[i:i + 3])

    def settled(captures):
        pairs = [(a, b) for a in range(3) for b in range(a + 1, 3)]
        a, b = max(pairs, key=lambda p: agreement(captures[p[0]][2], captures[p[1]][2]))
        return captures[a][2]

    before, after = settled(groups[0]), settled(groups[1])
    stable_at = [i for i in range(0, len(before), 3) if before[i:i + 3] == after[i:i + 3]]
    stable = len(stable_at)
    mismatched = sum(1 for i in stable_at if ours[i:i + 3] != before[i:i + 3])
    assert stable >= w * h // 2, "only %d of %d pixels stable between captures" % (stable, w * h)
    assert mismatched == 0, "%d stable pixels differ from the screenshot" % mismatched
    r, g, b = ours[0:3]
    assert not (r == g == b), "the themed background should not be grey: %r" % (ours[0:3],)


def test_missing_directories_are_created_and_quiet_suppresses_the_message():
    d = harness.tmpdir("qlevel-shot-")
    for args, message in ((["--screenshot", "shots/a/b.png"], ["screenshot written to shots/a/b.png"]),
                          (["--quiet", "--screenshot=./q/c.png"], [])):
        q = harness.QLevel(args, xvfb=XVFB, cwd=d)
        assert q.wait_exit(15) == 0, q.stderr_lines
        assert q.stderr_lines == message, q.stderr_lines
    for path in ("shots/a/b.png", "q/c.png"):
        with open(os.path.join(d, path), "rb") as f:
            assert f.read(8) == b"\x89PNG\r\n\x1a\n", path


def test_unwritable_path_fails_with_status_1_after_the_shutdown_row():
    d = harness.tmpdir("qlevel-shot-")
    with open(os.path.join(d, "plain"), "w") as f:
        f.write("x")
    shot = os.path.join(d, "plain", "sub", "x.png")
    log = os.path.join(d, "run.csv")
    q = harness.QLevel(["--screenshot", shot, "--logging", log], xvfb=XVFB, cwd=d)
    assert q.wait_exit(15) == 1
    assert q.stderr_lines == ["error: cannot write screenshot " + shot], q.stderr_lines
    assert log_events(log) == ["sample", "shutdown"], log_events(log)


def test_sigterm_during_settle_takes_no_screenshot():
    d = harness.tmpdir("qlevel-shot-")
    shot, log = os.path.join(d, "shot.png"), os.path.join(d, "run.csv")
    q = harness.QLevel(["--screenshot", shot, "--logging", log], xvfb=XVFB, cwd=d)
    q.find_window(XVFB)
    time.sleep(0.5)
    q.signal(signal.SIGTERM)
    assert q.wait_exit(10) == 0
    assert not os.path.exists(shot)
    assert log_events(log) == ["sample", "shutdown"], log_events(log)


def test_window_under_a_black_window_is_captured_with_its_own_pixels():
    """The capture reads the program's own frame, so a black window stacked
    over ours (which once made every read black and the screenshot fail)
    leaves the PNG as the window draws itself. The all-black refusal stays
    for a window read from the screen (unit.screenshot)."""
    harness.require_tool("xlogo")
    d = harness.tmpdir("qlevel-shot-")
    shot = os.path.join(d, "black.png")
    for attempt in range(3):
        t0 = time.monotonic()
        q = harness.QLevel(["--screenshot", shot], xvfb=XVFB, cwd=d)
        q.find_window(XVFB)
        cover = subprocess.Popen(["xlogo", "-bg", "black", "-fg", "black",
                                  "-geometry", "1280x1024+0+0"], env=XVFB.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo"],
                       env=XVFB.env(), capture_output=True, timeout=10)
        covered_at = time.monotonic() - t0
        status = q.wait_exit(15)
        cover.terminate()
        cover.wait()
        if covered_at < 1.8:
            break
        print("  (the cover came up late, %.2f s; again)" % covered_at, flush=True)
    else:
        raise AssertionError("could not cover the window before the settle time")
    assert status == 0, (status, q.stderr_lines)
    assert q.stderr_lines == ["screenshot written to " + shot], q.stderr_lines
    w, h, px = python_pixels(shot)
    assert (w, h) == (960, 680), (w, h)
    black = sum(1 for i in range(0, len(px), 3) if px[i:i + 3] == b"\0\0\0")
    # The flat look's background is white; black is only in its texts.
    assert black < w * h // 20, "%d black pixels" % black


if __name__ == "__main__":
    harness.run([
        test_screenshot_decodes_to_what_xwd_sees,
        test_missing_directories_are_created_and_quiet_suppresses_the_message,
        test_unwritable_path_fails_with_status_1_after_the_shutdown_row,
        test_sigterm_during_settle_takes_no_screenshot,
        test_window_under_a_black_window_is_captured_with_its_own_pixels,
    ])
