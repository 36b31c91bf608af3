#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What qlevel costs while it just tracks, next to two other monitors.

For the same stretch of time (60 s by default), with no input, on one private
Xvfb, this runs side by side: qlevel without a theme, qlevel with the "nord"
theme (the card look), xosview (Debian's lightest graphical system monitor)
and iostat -x 1 (sysstat's text tool). At the end it prints each one's CPU
time (the kernel's rusage of the child) and peak resident memory (VmHWM), and
how qlevel compares: it should cost no more CPU and memory than xosview and
stay within a small multiple of iostat. The X server's own CPU time is shown
too; it is shared by the three X clients.

usage: bench/idle_cost.py [--seconds N] [QLEVEL_BINARY]
The binary defaults to $QLEVEL, then build/qlevel. Not run by CTest.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))
import harness  # noqa: E402

SMALL_MULTIPLE = 5.0  # how many times iostat's cost still counts as close


def peak_rss_mib(pid):
    """The process's resident high-water mark. The rusage of a child cannot
    say it: its maxrss starts from the forking Python's own size."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def clock_ticks_of(pid):
    """utime + stime of a running process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Child:
    def __init__(self, label, cmd, env):
        self.label = label
        self.proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.cpu = self.rss_mib = None

    def stop(self):
        """Ends the child and keeps its CPU time and peak memory."""
        if self.proc.poll() is not None:
            raise SystemExit("%s ended early (status %s)" % (self.label, self.proc.returncode))
        self.rss_mib = peak_rss_mib(self.proc.pid)
        os.kill(self.proc.pid, signal.SIGTERM)
        _, _, usage = os.wait4(self.proc.pid, 0)
        self.proc.returncode = 0  # reaped here; keeps Popen from waiting again
        self.cpu = usage.ru_utime + usage.ru_stime


def window_of(x, pid, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", harness.TITLE],
                           env=x.env(), capture_output=True, text=True)
        if r.stdout.split():
            return r.stdout.split()[-1]
        time.sleep(0.05)
    raise SystemExit("no qlevel window for pid %d" % pid)


def start_all(x, binary):
    env = x.env()
    flat = Child("qlevel (flat)", [binary], env)
    # Side by side: the themed window would otherwise cover the flat one.
    subprocess.run(["xdotool", "windowmove", "--sync", window_of(x, flat.proc.pid), "1000", "20"],
                   env=env, check=True)
    themed = Child("qlevel --theme nord", [binary, "--theme", "nord"], env)
    window_of(x, themed.proc.pid)
    xosview = Child("xosview", ["xosview", "-font", "fixed", "-geometry", "600x300+20+760"], env)
    iostat = Child("iostat -x 1", ["iostat", "-x", "1"], env)
    return [flat, themed, xosview, iostat]


def ratio(a, b):
    return float("inf") if b <= 0 else a / b


def verdict(ok):
    return "ok" if ok else "EXCEEDS"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("binary", nargs="?", default=os.environ.get("QLEVEL") or
                    os.path.join(os.path.dirname(HERE), "build", "qlevel"))
    args = ap.parse_args()
    for tool in ("Xvfb", "xdotool", "xosview", "iostat"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is not installed" % tool)
    if not os.path.exists(args.binary):
        raise SystemExit("no qlevel binary at %s" % args.binary)

    with harness.Xvfb(width=2000, height=1100) as x:
        children = start_all(x, args.binary)
        server_before = clock_ticks_of(x.proc.pid)
        time.sleep(args.seconds)
        server_cpu = clock_ticks_of(x.proc.pid) - server_before
        for child in children:
            child.stop()

    print("Idle cost over the same %.0f s on one Xvfb, no input:" % args.seconds)
    print("  %-22s %8s %7s %14s" % ("program", "CPU s", "CPU %", "peak RSS MiB"))
    for c in children:
        print("  %-22s %8.2f %6.2f%% %14.1f" % (c.label, c.cpu, 100 * c.cpu / args.seconds,
                                               c.rss_mib))
    print("  %-22s %8.2f %6.2f%% %14s" % ("X server (shared)", server_cpu,
                                         100 * server_cpu / args.seconds, "-"))
    flat, themed, xosview, iostat = children
    for q in (flat, themed):
        cpu_x, mem_x = ratio(q.cpu, xosview.cpu), ratio(q.rss_mib, xosview.rss_mib)
        cpu_i, mem_i = ratio(q.cpu, iostat.cpu), ratio(q.rss_mib, iostat.rss_mib)
        print("%s: CPU %.2fx and memory %.2fx of xosview (%s, %s); "
              "CPU %.2fx and memory %.2fx of iostat (%s, %s)"
              % (q.label, cpu_x, mem_x, verdict(cpu_x <= 1), verdict(mem_x <= 1),
                 cpu_i, mem_i, verdict(cpu_i <= SMALL_MULTIPLE),
                 verdict(mem_i <= SMALL_MULTIPLE)))


if __name__ == "__main__":
    main()
