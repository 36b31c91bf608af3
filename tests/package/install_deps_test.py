# SPDX-License-Identifier: MIT
"""cmake/install_deps.sh under QLEVEL_NO_INSTALL=1, as the tests that run
make targets set it: a missing package is named and the script fails, and
neither apt-get nor sudo is ever run (stand-ins first on PATH record any
call), as root or not, for a package list and for debian/control's
Build-Depends; with nothing missing it succeeds quietly.

Usage: install_deps_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

from package_harness import run_checks

# A package no archive has, so it is missing on every machine.
ABSENT = "qlevel-test-absent-package"
CONTROL = """Source: qlevel-test
Build-Depends: dpkg, %s

Package: qlevel-test
Architecture: all
Description: a fixture
 of install_deps_test.py
"""


def stand_ins(folder, record):
    """apt-get and sudo that only write their arguments to record."""
    for tool in ("apt-get", "sudo"):
        path = os.path.join(folder, tool)
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho "%s $*" >>"%s"\n' % (tool, record))
        os.chmod(path, 0o755)


def run_script(source, scratch, args):
    record = os.path.join(scratch, "calls")
    if os.path.exists(record):
        os.remove(record)
    env = dict(os.environ, QLEVEL_NO_INSTALL="1",
               PATH=scratch + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
    r = subprocess.run(["sh", os.path.join(source, "cmake", "install_deps.sh")] + args,
                       env=env, capture_output=True, text=True, cwd=scratch)
    calls = open(record).read() if os.path.exists(record) else ""
    return r, calls


def main():
    source = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix="deps-")
    try:
        stand_ins(scratch, os.path.join(scratch, "calls"))
        with open(os.path.join(scratch, "missing.txt"), "w") as f:
            f.write("# a comment\ndpkg\n%s\n" % ABSENT)
        with open(os.path.join(scratch, "present.txt"), "w") as f:
            f.write("dpkg\n")
        os.makedirs(os.path.join(scratch, "tree", "debian"))
        with open(os.path.join(scratch, "tree", "debian", "control"), "w") as f:
            f.write(CONTROL % ABSENT)
        cases = [("a list naming a missing package", ["missing.txt"], 1)]
        if shutil.which("dpkg-checkbuilddeps"):
            cases.append(("Build-Depends naming a missing package",
                          ["--build-deps", os.path.join(scratch, "tree")], 1))
        cases.append(("a list of installed packages", ["present.txt"], 0))
        for what, args, status in cases:
            r, calls = run_script(source, scratch, args)
            assert r.returncode == status, "%s: status %d\n%s%s" % (
                what, r.returncode, r.stdout, r.stderr)
            assert calls == "", "%s: ran %r" % (what, calls)
            if status:
                assert ABSENT in r.stderr and "QLEVEL_NO_INSTALL" in r.stderr, (
                    "%s: %r" % (what, r.stderr))
            print("ok   %s" % what, flush=True)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    run_checks(main)
