# SPDX-License-Identifier: MIT
"""What the package tests share: the environment their commands run in,
running a command that must succeed, a skip (status 77, which CTest takes
as skipped), a failed check as one FAILED line and status 1, the project's
version and the files of an installed tree."""

import os
import subprocess
import sys

ENV = dict(os.environ, LC_ALL="C", MANWIDTH="100",
           PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")  # dpkg wants ldconfig
ENV.pop("DESTDIR", None)


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(77)


def run(cmd, **kw):
    r = subprocess.run(cmd, env=kw.pop("env", ENV), capture_output=True, text=True, **kw)
    assert r.returncode == 0, "%s: status %d\n%s%s" % (" ".join(cmd), r.returncode,
                                                       r.stdout[-3000:], r.stderr[-3000:])
    return r


def project_version():
    return os.environ["PROJECT_VERSION"]


def tree_files(root):
    """Every file and symlink below root, relative; empty folders too."""
    found = set()
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if not dirs and not files and rel != ".":
            found.add(rel + "/")
        for name in files:
            found.add(os.path.normpath(os.path.join(rel, name)))
    return found


def run_checks(checks):
    """Runs checks(); a failed assertion prints FAILED and its message, status 1."""
    try:
        checks()
    except AssertionError as e:
        print("FAILED: %s" % e, flush=True)
        sys.exit(1)
