# SPDX-License-Identifier: MIT
"""Headless `make run` (cmake/run.sh without DISPLAY): each run writes its
screenshot into a new private folder of its own in TMPDIR and prints the
path once; a symlink planted at the old fixed name is left alone."""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RUN_SH = os.path.join(harness.SOURCE_DIR, "cmake", "run.sh")


def headless_run(tmpdir):
    env = dict(os.environ, TMPDIR=tmpdir)
    env.pop("DISPLAY", None)
    r = subprocess.run(["sh", RUN_SH, harness.qlevel_binary()], env=env,
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, "status %d; stderr: %s" % (r.returncode, r.stderr)
    out = r.stdout + r.stderr
    paths = re.findall(r"screenshot written to (\S+)", out)
    assert len(paths) == 1, "expected one path in the output: %r" % out
    assert out.count(paths[0]) == 1, "path printed more than once: %r" % out
    return paths[0]


def test_two_runs_two_fresh_pngs():
    harness.require_tool("Xvfb")
    with tempfile.TemporaryDirectory() as tmpdir:
        victim = os.path.join(tmpdir, "victim")
        with open(victim, "w") as f:
            f.write("keep me\n")
        os.symlink(victim, os.path.join(tmpdir, "qlevel-screenshot.png"))

        first, second = headless_run(tmpdir), headless_run(tmpdir)
        assert first != second, first
        for path in (first, second):
            folder = os.path.dirname(path)
            assert os.path.dirname(folder) == tmpdir, path
            assert os.stat(folder).st_mode & 0o077 == 0, "%s is open to others" % folder
            assert not os.path.islink(path), path
            assert path.endswith(".png"), path
            width, height, rows = harness.read_png(path)
            assert (width, height) == (960, 680), (path, width, height)
            assert len(set(rows[height // 2])) > 1, "%s: a blank middle row" % path
        with open(victim) as f:
            assert f.read() == "keep me\n", "the symlink's target was written"


if __name__ == "__main__":
    harness.run([test_two_runs_two_fresh_pngs])
