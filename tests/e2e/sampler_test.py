# SPDX-License-Identifier: MIT
"""Live sampling of the real binary over a fixture counter file bind-mounted
on /proc/diskstats: the per-second reports (devices, in-flight values, average
depths from known counter growth), the file going away, files without a
usable line, a file of only loop and RAM devices that a disk joins, and a run
short of file descriptors (its limit lowered from outside with prlimit, so
that every open fails with EMFILE) that must not take the file for gone."""

import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import layout  # noqa: E402
from harness import DEVICE_LINE, REPORT_HEAD, diskstats_line, read_report  # noqa: E402

LOST = "qlevel: lost /proc/diskstats; stopping"
SHORT = ("qlevel: cannot open /proc/diskstats for now (Too many open files); "
         "trying again each second")


def counters(devices):
    """Fixture text for {name: (inflight, weighted_ms)}, in the given order."""
    return "".join(diskstats_line(name, inflight=i, weighted_ms=w)
                   for name, (i, w) in devices.items())


def test_quiet_seconds_report_each_disk():
    # Per step: the in-flight values and the weighted growth that the next
    # sample will see. loop0 and ram0 grow too but must never be listed.
    shown = ["sda", "nvme0n1", "zram0"]
    steps = [
        {"sda": (3, 0), "nvme0n1": (0, 0), "zram0": (1, 0)},
        {"sda": (5, 4000), "nvme0n1": (1, 1500), "zram0": (0, 0)},
        {"sda": (0, 8000), "nvme0n1": (12, 12000), "zram0": (2, 900)},
    ]
    weighted = {name: 10000 for name in shown}
    hidden = {"loop0": (4, 100000), "ram0": (2, 7000)}

    def write_step(fixture, step):
        devices = {"loop0": hidden["loop0"]}
        for name in shown:
            weighted[name] += step[name][1]
            devices[name] = (step[name][0], weighted[name])
        devices["ram0"] = hidden["ram0"]
        fixture.write(counters(devices))

    fixture = harness.Fixture()
    write_step(fixture, {name: (0, 0) for name in shown})
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        last_t, rows = read_report(q, len(shown))
        assert [r[0] for r in rows] == shown, rows
        assert all(r[2] == 0.0 for r in rows), rows
        for k, step in enumerate(steps):
            write_step(fixture, step)
            if k == 1:
                # Hold the process so this interval is well over a second: the
                # depth must follow the measured time, not a nominal second.
                os.killpg(q.pid, signal.SIGSTOP)
                time.sleep(1.5)
                os.killpg(q.pid, signal.SIGCONT)
            t, rows = read_report(q, len(shown))
            dt = t - last_t
            assert 0.9 <= dt <= 5.0, "samples %.1f s apart" % dt
            if k == 1:
                assert dt >= 2.0, "the held interval was only %.1f s" % dt
            assert [r[0] for r in rows] == shown, rows
            for name, inflight, avg in rows:
                want_inflight, growth = step[name]
                assert inflight == want_inflight, (name, inflight, want_inflight)
                # avg = growth / measured ms. The measured interval is within
                # 0.1 s of the difference of the printed (rounded) times, and
                # the average is printed rounded to 0.01.
                low = growth / ((dt + 0.1) * 1000.0) - 0.006
                high = growth / ((dt - 0.1) * 1000.0) + 0.006
                assert low <= avg <= high, (name, avg, low, high, dt)
            last_t = t
        q.kill()


def test_vanishing_file_stops_sampling_once():
    fixture = harness.Fixture(counters({"sda": (1, 100)}))
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        read_report(q, 1)
        fixture.vanish()
        q.wait_line("^" + re.escape(LOST) + "$", timeout=5)
        later = q.quiet_for(3.5)
        assert later == [], "output after the file went away: %r" % later
        assert q.proc.poll() is None, "qlevel ended"
        q.kill()


def test_files_without_a_usable_line():
    cases = [
        ("empty", ""),
        ("unparseable", "garbage\n8 0 sda 1 2 3 4 5 6 7 8 9 10\n"),
    ]
    with harness.Xvfb() as x:
        for what, text in cases:
            fixture = harness.Fixture(text)
            q = harness.QLevel(xvfb=x, fixture=fixture)
            first = q.wait_line(lambda s: True, timeout=10)
            assert first == "qlevel: no matching disks in /proc/diskstats", (what, first)
            later = q.quiet_for(2.5)
            assert later == [], (what, later)
            q.kill()


NO_DISKS = "(no disks to show)"


def test_only_hidden_devices_still_track():
    hidden = diskstats_line("loop0", inflight=1, major=7) + diskstats_line("ram1", major=1, minor=1)
    fixture = harness.Fixture(hidden)
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        first = q.wait_line(lambda s: True, timeout=10)
        assert REPORT_HEAD.match(first), "not tracking: %r" % first
        assert q.next_lines(1) == [NO_DISKS]
        for _ in range(2):
            q.wait_line(REPORT_HEAD, timeout=5)
            assert q.next_lines(1) == [NO_DISKS]
        q.kill()


def test_disk_plugged_in_after_hidden_devices_is_listed():
    # loop0 alone, then sda plugged in 1.6 s after the start.
    fixture = harness.Fixture(diskstats_line("loop0", inflight=1, major=7))
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        q.find_window(x)
        start = time.monotonic()
        q.wait_line(REPORT_HEAD, timeout=10)
        assert q.next_lines(1) == [NO_DISKS]
        time.sleep(max(0.0, start + 1.6 - time.monotonic()))
        fixture.write(diskstats_line("loop0", inflight=1, major=7) +
                      diskstats_line("sda", inflight=4, weighted_ms=0))
        # Its first reading is sda's baseline; the sample after it lists sda
        # (one more if a sample read the file while it was being rewritten).
        seen = []
        for _ in range(3):
            q.wait_line(REPORT_HEAD, timeout=5)
            seen.append(q.next_lines(1)[0])
            if seen[-1] != NO_DISKS:
                break
        assert len(seen) >= 2 and seen[:-1] == [NO_DISKS] * (len(seen) - 1), seen
        m = DEVICE_LINE.match(seen[-1])
        assert m and m.group(1, 2) == ("sda", "4"), seen
        assert not any("no matching disks" in line for line in q.stdout_lines), q.stdout_lines
        q.kill()


def test_missing_file_at_start():
    fixture = harness.Fixture(counters({"sda": (1, 100)}))
    fixture.vanish()
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        first = q.wait_line(lambda s: True, timeout=10)
        assert first == "qlevel: /proc/diskstats is not available; no IO data", first
        # Tracking stays off even when the file comes back.
        fixture.restore()
        later = q.quiet_for(2.5)
        assert later == [], later
        q.kill()


def limit_descriptors(q, soft):
    """The run's soft limit of open files, set from outside. Descriptors 0-2
    and the X connection are open already, so with 3 every open fails."""
    subprocess.run(["prlimit", "--pid", str(q.pid), "--nofile=%d:" % soft], check=True)


def last_report_time(lines, t):
    """The time of the last report among lines, t when there is none."""
    for line in lines:
        m = REPORT_HEAD.match(line)
        if m:
            t = float(m.group(1))
    return t


def test_descriptor_shortage_skips_samples_once_said():
    harness.require_tool("prlimit")
    fixture = harness.Fixture(counters({"sda": (1, 1000)}))
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        last_t, _ = read_report(q, 1)
        for episode in range(2):
            limit_descriptors(q, 3)
            before = q.lines_until("^" + re.escape(SHORT) + "$", timeout=5)
            assert LOST not in before, before
            last_t = last_report_time(before, last_t)
            # Read by the first sample after the shortage, over the whole gap.
            fixture.write(counters({"sda": (2 + episode, 7000 * (episode + 1))}))
            during = q.quiet_for(3.5)
            assert during == [], "a sample or a second message in the shortage: %r" % during
            limit_descriptors(q, 1024)
            t, rows = read_report(q, 1)
            dt = t - last_t
            assert dt >= 3.5, "samples %.1f s apart across a shortage of 3.5 s" % dt
            name, inflight, avg = rows[0]
            assert (name, inflight) == ("sda", 2 + episode), rows
            growth = 6000 if episode == 0 else 7000
            low = growth / ((dt + 0.1) * 1000.0) - 0.006
            high = growth / ((dt - 0.1) * 1000.0) + 0.006
            assert low <= avg <= high, (avg, low, high, dt)
            last_t = t
        assert q.proc.poll() is None, "qlevel ended"
        assert q.stderr_lines == [], q.stderr_lines
        q.kill()


def test_descriptor_shortage_at_refresh_waits_for_the_baseline():
    harness.require_tool("prlimit")
    fixture = harness.Fixture(counters({"sda": (1, 1000)}))
    with harness.Xvfb() as x:
        q = harness.QLevel(xvfb=x, fixture=fixture)
        window = q.find_window(x)
        read_report(q, 1)
        limit_descriptors(q, 3)
        harness.click(x, window, *layout.centre(layout.REFRESH))
        before = q.lines_until("^" + re.escape(SHORT) + "$", timeout=5)
        assert not any(line.startswith("qlevel: ") for line in before[:-1]), before
        assert q.quiet_for(2.5) == [], "tracking did not wait for the file"
        fixture.write(counters({"sda": (4, 1000)}))
        limit_descriptors(q, 1024)
        # The first reading after the shortage is the new baseline; the
        # sample after it reports from there.
        later = q.lines_until("^  sda ", timeout=10)
        assert not any(line.startswith("qlevel: ") for line in later), later
        assert DEVICE_LINE.match(later[-1]).groups() == ("sda", "4", "0.00"), later
        assert q.stderr_lines == [], q.stderr_lines
        q.kill()


if __name__ == "__main__":
    harness.require_mount_namespace()
    harness.run([
        test_quiet_seconds_report_each_disk,
        test_vanishing_file_stops_sampling_once,
        test_files_without_a_usable_line,
        test_only_hidden_devices_still_track,
        test_disk_plugged_in_after_hidden_devices_is_listed,
        test_missing_file_at_start,
        test_descriptor_shortage_skips_samples_once_said,
        test_descriptor_shortage_at_refresh_waits_for_the_baseline,
    ])
