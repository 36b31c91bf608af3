# SPDX-License-Identifier: MIT
"""The licence check (cmake/check_spdx.sh, over cmake/tree_files.sh) in a
tree with build folders of any name: what a CMake build generates below a
folder holding CMakeCache.txt is not source, whether the folder is build/,
debhelper's obj-x86_64-linux-gnu/, a name with a space or one nested
deeper, while a source file without the licence line is still found, also
in a folder whose name only looks like a build folder's. Each case runs in a
git work tree (git's list of files, the build folders untracked) and in a
plain tree (find), as a release tarball unpacks.

Usage: build_folders_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

from package_harness import run_checks

TAG = "SPDX-License-Identifier: MIT"
SOURCES = {
    "qlevel.cpp": "// %s\nint main() {}\n" % TAG,
    "tools/run.sh": "#!/bin/sh\n# %s\ntrue\n" % TAG,
}
# Build folders with what CMake writes there: no licence line anywhere.
BUILD_FOLDERS = ["build", "obj-x86_64-linux-gnu", "out dir", "sub/deeper/_b"]
GENERATED = ["CMakeFiles/3.25.1/CompilerIdC/CMakeCCompilerId.c", "CMakeFiles/gen.cmake",
             "win/portable_check/moth_app.cpp"]
# (what, extra files, the files the check must name; none: it passes)
CASES = [
    ("only build folders without the line", {}, []),
    ("a source without the line", {"toolkit/new.h": "#pragma once\n"}, ["toolkit/new.h"]),
    ("a folder named like a build folder, without CMakeCache.txt",
     {"build-notes/plot.py": "print(1)\n"}, ["build-notes/plot.py"]),
    ("a name with a space", {"tests/my tool.py": "print(1)\n"}, ["tests/my tool.py"]),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def make_tree(root, extra, with_git):
    write(root, SOURCES)
    if with_git:
        git = ["git", "-C", root, "-c", "user.name=t", "-c", "user.email=t@t.invalid"]
        subprocess.run(["git", "init", "-q", root], check=True)
        subprocess.run(git + ["add", "."], check=True)
        subprocess.run(git + ["commit", "-qm", "sources"], check=True)
    write(root, extra)
    for folder in BUILD_FOLDERS:
        write(root, {os.path.join(folder, "CMakeCache.txt"): "# CMake cache\n"})
        write(root, {os.path.join(folder, g): "int generated;\n" for g in GENERATED})


def check(source, what, extra, named, with_git):
    mode = "git" if with_git else "plain"
    root = tempfile.mkdtemp(prefix="spdx-")
    try:
        make_tree(root, extra, with_git)
        r = subprocess.run(["sh", os.path.join(source, "cmake", "check_spdx.sh"), root],
                           capture_output=True, text=True)
        found = sorted(line.split(" line: ", 1)[1] for line in r.stderr.splitlines()
                       if line.startswith("no '"))
        assert found == sorted(named), "%s (%s tree): named %s, expected %s\n%s" % (
            what, mode, found, sorted(named), r.stderr)
        assert (r.returncode == 0) == (not named), "%s (%s tree): status %d" % (
            what, mode, r.returncode)
    finally:
        shutil.rmtree(root)
    print("ok   %s (%s tree)" % (what, mode), flush=True)


def main():
    source = sys.argv[1]
    for with_git in (True, False):
        if with_git and shutil.which("git") is None:
            print("git is not installed: the git tree is not checked", flush=True)
            continue
        for what, extra, named in CASES:
            check(source, what, extra, named, with_git)


if __name__ == "__main__":
    run_checks(main)
