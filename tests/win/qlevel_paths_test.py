# SPDX-License-Identifier: MIT
"""qlevel.exe under Wine with Windows paths: screenshots to an absolute path
on C: and on Z: (the Linux root), to a relative path with backslashes, and
into a folder named "Диск é" are written, in folders made on the way, as
valid PNGs of the window with no temporary file left beside them; a log at
a path with backslashes, or with non-ASCII names, gets its rows; and an
existing log with a non-ASCII name is read (its header checked), and the
refusal names it in UTF-8, the bytes the Linux binary prints for it.

The runs start from a folder of their own (Wine gives it a Z:\\ name) and
share the Wine desktop with nothing that clicks, so they run at once.

Environment: QLEVEL (Linux binary), QLEVEL_EXE, WINE_ENV, WINE_STATE."""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import harness  # noqa: E402

STATE = os.path.realpath(os.environ["WINE_STATE"])
DRIVE_C = os.path.join(STATE, "prefix", "drive_c")
FOLDER = "Диск é"


def start_wine(args, cwd):
    cmd = ["sh", os.environ["WINE_ENV"], "run", STATE, os.environ["QLEVEL_EXE"]] + args
    env = dict(os.environ)
    env.pop("MOTH_THEME", None)
    return subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(proc):
    out, err = proc.communicate(timeout=120)
    return proc.returncode, out, err


def windows_name(linux_path):
    """The Z: drive's name of a Linux path."""
    return "Z:" + os.path.realpath(linux_path).replace("/", "\\")


def png_problem(path):
    """Why path is not the window's screenshot alone in its folder, or None."""
    if not os.path.isfile(path):
        return "no file at %s" % path
    try:
        width, height, _ = harness.read_png(path)
    except ValueError as e:
        return "%s is not a valid PNG: %s" % (path, e)
    if (width, height) != (960, 680):
        return "the PNG is %dx%d, not the window's 960x680" % (width, height)
    left = sorted(os.listdir(os.path.dirname(path)))
    if left != [os.path.basename(path)]:
        return "the folder holds %s, not just the screenshot" % left
    return None


def log_problem(path):
    """Why path is not a complete log (header, rows, the shutdown row), or None."""
    if not os.path.isfile(path):
        return "no file at %s" % path
    with open(path, encoding="utf-8") as f:
        rows = f.read().splitlines()
    if len(rows) < 3 or not rows[0].startswith("timestamp,app,event,") or \
            rows[-1].split(",")[2:3] != ["shutdown"]:
        return "the log holds %r" % rows
    return None


def test_screenshots_and_logs_at_windows_paths():
    work = harness.tmpdir("qlevel-wpaths-")
    c_dir = os.path.join(DRIVE_C, "qlpaths-%d" % os.getpid())
    os.mkdir(c_dir)
    try:
        # (arguments, the files each writes: checker, Linux path)
        cases = [
            (["--screenshot", "C:\\%s\\out\\shot.png" % os.path.basename(c_dir)],
             [(png_problem, os.path.join(c_dir, "out", "shot.png"))]),
            (["--screenshot", windows_name(work) + "\\abs\\day 1\\shot.png"],
             [(png_problem, os.path.join(work, "abs", "day 1", "shot.png"))]),
            (["--screenshot", "rel\\sub\\shot.png"],
             [(png_problem, os.path.join(work, "rel", "sub", "shot.png"))]),
            (["--screenshot", FOLDER + "\\shot.png"],
             [(png_problem, os.path.join(work, FOLDER, "shot.png"))]),
            (["--logging", "logs\\day 1\\run.csv", "--interval", "0.2",
              "--screenshot", "logged\\shot.png"],
             [(log_problem, os.path.join(work, "logs", "day 1", "run.csv")),
              (png_problem, os.path.join(work, "logged", "shot.png"))]),
            (["--logging", "Лог é\\журнал.csv", "--interval", "0.2",
              "--screenshot", "снимки\\снимок.png"],
             [(log_problem, os.path.join(work, "Лог é", "журнал.csv")),
              (png_problem, os.path.join(work, "снимки", "снимок.png"))]),
        ]
        runs = [start_wine(args, work) for args, _ in cases]
        problems = []
        for (args, files), proc in zip(cases, runs):
            what = "qlevel.exe " + " ".join(args)
            status, _, err = finish(proc)
            if status != 0:
                problems.append("%s: status %d, %r" % (what, status, err))
            for checker, path in files:
                problem = checker(path)
                if problem:
                    problems.append("%s: %s" % (what, problem))
        if problems:
            harness.fail("\n  ".join(problems))
    finally:
        shutil.rmtree(c_dir, True)


def test_message_names_a_non_ascii_path_in_utf8():
    # The same relative name on both systems: on Linux "\" is part of the
    # file name, on Windows the separator.
    name = FOLDER + "\\bad.csv"
    linux_dir, wine_dir = harness.tmpdir("qlevel-wmsg-"), harness.tmpdir("qlevel-wmsg-")
    for path in (os.path.join(linux_dir, name), os.path.join(wine_dir, FOLDER, "bad.csv")):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("not,our,header\n")
    args = ["--logging", name]
    with open(os.path.join(STATE, "display")) as f:
        display = f.read().strip()
    env = dict(os.environ, DISPLAY=display)
    env.pop("MOTH_THEME", None)
    linux = subprocess.run([os.environ["QLEVEL"]] + args, cwd=linux_dir, env=env, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=60)
    got = finish(start_wine(args, wine_dir))
    want = (linux.returncode, linux.stdout, linux.stderr)
    if want[0] != 2 or FOLDER.encode() not in want[2]:
        harness.fail("the Linux binary did not refuse the log as expected: %r" % (want,))
    if got != want:
        harness.fail("windows %r, linux %r" % (got, want))


if __name__ == "__main__":
    harness.run([test_screenshots_and_logs_at_windows_paths,
                 test_message_names_a_non_ascii_path_in_utf8])
