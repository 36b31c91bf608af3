# SPDX-License-Identifier: MIT
"""Output paths that cannot be the file they name, refused at start on the
real binary before anything is written or any folder made: a log that is also
the run's own standard output or error (`--logging F > F`: the console
reports would overwrite its header and tear its rows), and a log or
screenshot path that ends in "/" (or "/.", "/.."), which can only name a
folder. Each case gives its status and message, and leaves the directory tree
as it found it; a log beside standard output, or a device shared with it, is
written as usual."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from csvlog import HEADER, whole_log_events  # noqa: E402

XVFB = harness.Xvfb()
OLD_LOG = HEADER + "\n2024-03-01T08:15:00Z,qlevel,sample,812,640\n"
# A run that is not refused ends two seconds in with its screenshot.
SHOT = ["--screenshot", "shot.png"]


def run(args, redirect, cwd):
    """qlevel with a shell redirection applied to it; (status, stderr lines)."""
    cmd = ["sh", "-c", 'exec "$@" ' + redirect, "sh", harness.qlevel_binary()] + list(args)
    r = subprocess.run(cmd, cwd=cwd, env=XVFB.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=30)
    return r.returncode, r.stderr.decode().splitlines()


def tree(root):
    """Every folder and file below root: {relative path: bytes, or None for a folder}."""
    out = {}
    for where, dirs, files in os.walk(root):
        for name in dirs:
            out[os.path.relpath(os.path.join(where, name), root)] = None
        for name in files:
            with open(os.path.join(where, name), "rb") as f:
                out[os.path.relpath(os.path.join(where, name), root)] = f.read()
    return out


def make_tree(root, files):
    for rel, data in files.items():
        path = os.path.join(root, rel)
        if data is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def refusal(path, why):
    return "error: cannot open logging file %s: %s" % (path, why)


def shot_refusal(path):
    return "error: cannot write screenshot " + path


OLD = {"F": OLD_LOG.encode()}
# what, files before, arguments, shell redirection, status, standard error,
# files after (None: as before)
CASES = [
    ("log is standard output (> F)", {"F": b"what the shell truncates\n"},
     ["--logging", "F"] + SHOT, "> F", 2, [refusal("F", "is also standard output")],
     {"F": b""}),
    ("log is standard output (>> F on an older log)", OLD,
     ["--logging", "F"] + SHOT, ">> F", 2, [refusal("F", "is also standard output")], None),
    ("/dev/stdout into a file", {}, ["--logging", "/dev/stdout"] + SHOT, "> G", 2,
     [refusal("/dev/stdout", "is also standard output")], {"G": b""}),
    # The message goes where standard error was sent: into F, after what it had.
    ("log is standard error (2>> F)", OLD, ["--logging", "F"] + SHOT, "2>> F", 2, [],
     {"F": (OLD_LOG + refusal("F", "is also standard error") + "\n").encode()}),
    ("log path ending in /", {}, ["--logging", "d/x.csv/"], "", 2,
     [refusal("d/x.csv/", "Is a directory")], None),
    ("log path ending in /.", {}, ["--logging", "d/x.csv/."], "", 2,
     [refusal("d/x.csv/.", "Is a directory")], None),
    ("log path ending in / in an existing folder", {"d": None}, ["--logging", "d/x.csv/"], "",
     2, [refusal("d/x.csv/", "Is a directory")], None),
    ("screenshot path ending in /", {}, ["--screenshot", "d/y.png/"], "", 1,
     [shot_refusal("d/y.png/")], None),
    ("screenshot path ending in /..", {}, ["--screenshot", "d/y.png/.."], "", 1,
     [shot_refusal("d/y.png/..")], None),
    # Refused before the log (or its folders) is made.
    ("screenshot path ending in / with a log", {},
     ["--screenshot", "s/y.png/", "--logging", "l/x.csv"], "", 1,
     [shot_refusal("s/y.png/")], None),
]


def test_paths_that_cannot_be_written_are_refused_and_leave_nothing():
    failures = []
    for what, before, args, redirect, status, err, after in CASES:
        d = harness.tmpdir("qlevel-paths-")
        make_tree(d, before)
        got_status, got_err = run(args, redirect, d)
        want_tree = before if after is None else after
        if (got_status, got_err) != (status, err):
            failures.append("%s: status %d, stderr %r" % (what, got_status, got_err))
        elif tree(d) != want_tree:
            failures.append("%s: left %r" % (what, tree(d)))
    assert not failures, "\n".join(failures)


def test_log_beside_standard_output_or_on_a_shared_device_is_written():
    d = harness.tmpdir("qlevel-paths-")
    assert run(["--logging", "F"] + SHOT, "> out.txt", d) == (0, ["screenshot written to shot.png"])
    with open(os.path.join(d, "F")) as f:
        assert whole_log_events(f.read()) == ["sample", "shutdown"]
    assert run(["--logging", "/dev/null"] + SHOT, "> /dev/null", d) == \
        (0, ["screenshot written to shot.png"])


if __name__ == "__main__":
    harness.run([
        test_paths_that_cannot_be_written_are_refused_and_leave_nothing,
        test_log_beside_standard_output_or_on_a_shared_device_is_written,
    ])
