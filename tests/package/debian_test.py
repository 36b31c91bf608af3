# SPDX-License-Identifier: MIT
"""The Debian source package as a distribution builds it: dpkg-buildpackage
-us -uc -b in a fresh clone of the committed tree.

- The first build runs the test suite under dh_auto_test (every test but
  those that build the package themselves), which must pass; lintian
  --pedantic -I -E on its .changes reports no tag beyond a first upload's.
- A second build, in a clone at another path and minutes later, with
  DEB_BUILD_OPTIONS=nocheck (no test built or run: no test executable in
  its build folder), gives byte-identical .deb files: the program's and its
  -dbgsym package.

Slow (the whole suite runs inside): label slow, make release-check.
Environment: QLEVEL_SOURCE_DIR (the tree), PACKAGE_BUILD_DIR (scratch,
emptied first). The build logs are kept there.
"""

import glob
import os
import re
import shutil
import subprocess

import debian_package
from package_harness import ENV, run, run_checks, skip

SOURCE = os.environ["QLEVEL_SOURCE_DIR"]
WORK = os.environ["PACKAGE_BUILD_DIR"]
# The package build gets nothing of the CTest run around it.
BUILD_ENV = {k: v for k, v in ENV.items()
             if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "SOURCE_DATE_EPOCH", "DISPLAY")
             and not k.startswith(("QLEVEL", "PACKAGE_", "DEB_", "CTEST"))}


def build(place, options):
    clone = os.path.join(WORK, place, "qlevel")
    run(["git", "clone", "--quiet", SOURCE, clone])
    log = os.path.join(WORK, place, "build.log")
    with open(log, "w") as out:
        r = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=clone, stdout=out,
                           stderr=subprocess.STDOUT, env=dict(BUILD_ENV, DEB_BUILD_OPTIONS=options))
    with open(log) as f:
        text = f.read()
    assert r.returncode == 0, "dpkg-buildpackage (%s): status %d, log %s\n%s" % (
        options, r.returncode, log, text[-6000:])
    return os.path.dirname(clone), text


def main():
    missing = debian_package.tools_missing(["git", "dpkg-buildpackage", "dh", "lintian"])
    if missing:
        skip(", ".join(missing) + " not installed")
    if not os.path.exists(os.path.join(SOURCE, ".git")):
        skip(SOURCE + " is not a git work tree")
    r = subprocess.run(["dpkg-checkbuilddeps"], cwd=SOURCE, capture_output=True, text=True)
    if r.returncode != 0:
        skip("the package's build needs: " + r.stderr.strip())
    shutil.rmtree(WORK, ignore_errors=True)
    first, log = build("first", "parallel=4")
    summary = re.findall(r"^\d+% tests passed, \d+ tests failed out of \d+$", log, re.M)
    assert summary, "dh_auto_test ran no test suite"
    print("ok   dpkg-buildpackage with the tests: " + summary[-1], flush=True)
    changes = glob.glob(os.path.join(first, "qlevel_*.changes"))
    assert len(changes) == 1, changes
    tags = debian_package.lintian_tags(changes[0])
    assert not tags, "lintian --pedantic -I -E:\n" + "\n".join(tags)
    print("ok   lintian --pedantic -I -E " + os.path.basename(changes[0]), flush=True)
    second, log = build("second/elsewhere", "nocheck parallel=4")
    assert not re.search(r"tests passed", log), "nocheck ran tests"
    built = glob.glob(os.path.join(second, "qlevel", "obj-*", "*_test"))
    assert not built, "nocheck built tests: %s" % built
    debs = sorted(os.path.basename(p) for p in glob.glob(os.path.join(first, "*.deb")))
    assert debs == sorted(os.path.basename(p) for p in glob.glob(os.path.join(second, "*.deb")))
    assert any(d.startswith("qlevel_") for d in debs) and any("dbgsym" in d for d in debs), debs
    for deb in debs:
        run(["cmp", os.path.join(first, deb), os.path.join(second, deb)])
        print("ok   %s: the same bytes from both builds" % deb, flush=True)


if __name__ == "__main__":
    run_checks(main)
