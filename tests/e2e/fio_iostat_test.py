# SPDX-License-Identifier: MIT
"""Runs bench/fio_vs_iostat.py, the real-load check of qlevel's average queue
depth against iostat's aqu-sz, as part of the test suite. The script skips
(status 77) unless it runs as root with fio and iostat installed."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "bench", "fio_vs_iostat.py")

if __name__ == "__main__":
    sys.exit(subprocess.run([sys.executable, SCRIPT]).returncode)
