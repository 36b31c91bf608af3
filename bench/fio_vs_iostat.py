#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Real-load check: qlevel's average queue depth against iostat's aqu-sz.

fio keeps 8 direct random reads in flight on a file in a fresh temporary
folder. While it runs, qlevel (reading the real /proc/diskstats, under a
private Xvfb) and `iostat -x 1` both report the disk that holds that folder
once a second. Over the same steady seconds the mean of qlevel's "avg depth"
must agree with the mean aqu-sz within 10 %.

Needs root (direct I/O on the disk and a quiet, known device), fio and iostat
(sysstat); exits 77 with the reason when something is missing. Run it
directly, or through CTest as e2e.fio_iostat. QLEVEL names the binary.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402

IODEPTH = 8
RUNTIME = 16          # seconds of fio load
SETTLE = 3            # seconds at each end of the load that are not compared
TOLERANCE = 0.10
ROW_LIMIT = 20        # qlevel lists the first 20 shown devices by default


def disk_of(path):
    """The /proc/diskstats name of the block device holding path, or None."""
    st = os.stat(path)
    major, minor = os.major(st.st_dev), os.minor(st.st_dev)
    sys_link = "/sys/dev/block/%d:%d" % (major, minor)
    if major != 0 and os.path.exists(sys_link):
        return os.path.basename(os.path.realpath(sys_link))
    # Filesystems such as btrfs report an anonymous device; use the mount source.
    best, source = "", None
    with open("/proc/self/mountinfo") as f:
        for line in f:
            left, right = line.split(" - ", 1)
            mount_point = left.split()[4]
            src = right.split()[1]
            if (path == mount_point or path.startswith(mount_point.rstrip("/") + "/")) \
                    and len(mount_point) > len(best):
                best, source = mount_point, src
    if source and source.startswith("/dev/"):
        return os.path.basename(os.path.realpath(source))
    return None


def shown_position(device):
    """Index of device among the devices qlevel lists by default, or None."""
    names = []
    with open("/proc/diskstats") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 14:
                names.append(fields[2])
    shown = [n for n in names if not n.startswith("loop") and not n.startswith("ram")]
    return shown.index(device) if device in shown else None


def pick_ioengine():
    out = subprocess.run(["fio", "--enghelp"], capture_output=True, text=True).stdout
    for engine in ("libaio", "io_uring"):
        if re.search(r"^\s*%s\s*$" % engine, out, re.M):
            return engine
    return None


class IostatReader:
    """`iostat -x -d -y 1 DEVICE`, each value of aqu-sz stamped on arrival."""

    def __init__(self, device):
        self.samples = []  # (arrival time, aqu-sz)
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "iostat", "-x", "-d", "-y", "1", device],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=dict(os.environ, LC_ALL="C", S_COLORS="never"))
        self.device = device
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        column = None
        for line in self.proc.stdout:
            fields = line.split()
            if not fields:
                continue
            if fields[0].startswith("Device"):
                for name in ("aqu-sz", "avgqu-sz"):
                    if name in fields:
                        column = fields.index(name)
            elif fields[0] == self.device and column is not None:
                self.samples.append((time.monotonic(), float(fields[column])))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


def qlevel_samples(q, device, until):
    """(arrival time, avg depth) of each qlevel report line for device."""
    def of_device(line):
        m = harness.DEVICE_LINE.match(line)
        return m if m and m.group(1) == device else None
    samples = []
    while time.monotonic() < until:
        line = q.wait_line(of_device, timeout=10)
        samples.append((time.monotonic(), float(of_device(line).group(3))))
    return samples


def mean_between(samples, start, end):
    values = [v for t, v in samples if start <= t <= end]
    return (sum(values) / len(values) if values else None), values


def main():
    if os.geteuid() != 0:
        harness.skip("the fio/iostat comparison runs only as root")
    for tool in ("fio", "iostat", "stdbuf"):
        if shutil.which(tool) is None:
            harness.skip("%s is not installed (packages fio, sysstat)" % tool)
    engine = pick_ioengine()
    if engine is None:
        harness.skip("fio offers neither libaio nor io_uring")

    work = tempfile.mkdtemp(prefix="qlevel-realload-")
    try:
        device = disk_of(work)
        if device is None or shown_position(device) is None:
            harness.skip("cannot find the disk holding %s in /proc/diskstats" % work)
        if shown_position(device) >= ROW_LIMIT:
            harness.skip("%s is not among the first %d devices qlevel lists" % (device, ROW_LIMIT))
        data = os.path.join(work, "load.dat")
        fio_common = ["fio", "--name=qdepth", "--filename=" + data, "--size=512M",
                      "--rw=randread", "--bs=4k", "--direct=1", "--ioengine=" + engine,
                      "--iodepth=%d" % IODEPTH, "--numjobs=1"]
        layout = subprocess.run(fio_common + ["--create_only=1"], capture_output=True, text=True)
        if layout.returncode != 0:
            harness.skip("fio cannot lay out its file on %s: %s" % (device, layout.stderr.strip()))
        os.sync()

        with harness.Xvfb() as x:
            q = harness.QLevel(xvfb=x)
            iostat = IostatReader(device)
            time.sleep(2)
            load_start = time.monotonic()
            fio = subprocess.Popen(fio_common + ["--time_based", "--runtime=%d" % RUNTIME],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            got = qlevel_samples(q, device, load_start + RUNTIME + 2)
            fio_err = fio.communicate(timeout=60)[1]
            iostat.stop()
            q.kill()
        if fio.returncode != 0:
            harness.fail("fio failed: %s" % fio_err.strip())

        start, end = load_start + SETTLE, load_start + RUNTIME - SETTLE
        ours, our_values = mean_between(got, start, end)
        theirs, their_values = mean_between(iostat.samples, start, end)
        print("device %s, fio %s iodepth %d, compared seconds %.0f..%.0f of the load"
              % (device, engine, IODEPTH, SETTLE, RUNTIME - SETTLE))
        print("qlevel avg depth: %s" % " ".join("%.2f" % v for v in our_values))
        print("iostat aqu-sz:    %s" % " ".join("%.2f" % v for v in their_values))
        if ours is None or theirs is None or len(our_values) < 5 or len(their_values) < 5:
            harness.fail("too few samples in the steady window")
        print("mean: qlevel %.3f, iostat %.3f" % (ours, theirs))
        if theirs < 1.0:
            harness.fail("the load did not reach the disk (aqu-sz %.2f)" % theirs)
        diff = abs(ours - theirs) / theirs
        if diff > TOLERANCE:
            harness.fail("qlevel and iostat differ by %.1f %%" % (diff * 100))
        print("ok: they differ by %.1f %%" % (diff * 100))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
