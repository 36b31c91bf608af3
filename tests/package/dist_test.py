# SPDX-License-Identifier: MIT
"""make dist from a fresh clone, as a packager of another distribution
takes the release:

- the tarball is qlevel-VERSION.tar.gz, every entry below qlevel-VERSION/:
  the committed files and the RPM spec qlevel.spec at the top, whose version
  is the project's;
- reproducible: made again from another clone of the same commit, in
  another folder a while later, it is the same bytes (entry times are the
  commit's, gzip stores no name or time);
- rpmbuild -tb builds an RPM from it (where rpmbuild is installed) holding
  the program's files, and rpmlint reports 0 errors and 0 warnings on it.

Environment: QLEVEL_SOURCE_DIR (the tree), PACKAGE_BUILD_DIR (scratch,
emptied first), PROJECT_VERSION.
"""

import os
import re
import shutil
import subprocess
import tarfile
import time

from install_test import ENV, run, run_checks, skip

SOURCE = os.environ["QLEVEL_SOURCE_DIR"]
WORK = os.environ["PACKAGE_BUILD_DIR"]
VERSION = os.environ["PROJECT_VERSION"]
MAKE_ENV = {k: v for k, v in ENV.items()
            if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "SOURCE_DATE_EPOCH")}
RPM_FILES = {
    "/usr/bin/qlevel",
    "/usr/share/man/man1/qlevel.1.gz",
    "/usr/share/applications/qlevel.desktop",
    "/usr/share/metainfo/invalid.qlevel.qlevel.metainfo.xml",
    "/usr/share/icons/hicolor/scalable/apps/qlevel.svg",
    "/usr/share/icons/hicolor/48x48/apps/qlevel.png",
    "/usr/share/doc/qlevel/README.md",
    "/usr/share/doc/qlevel/CHANGELOG.md",
    "/usr/share/licenses/qlevel/LICENSE",
}


def make_dist(place):
    clone = os.path.join(WORK, place, "qlevel")
    run(["git", "clone", "--quiet", SOURCE, clone])
    r = subprocess.run(["make", "--no-print-directory", "dist"], cwd=clone, env=MAKE_ENV,
                       capture_output=True, text=True)
    assert r.returncode == 0, "make dist: status %d\n%s%s" % (r.returncode, r.stdout, r.stderr)
    tarball = os.path.join(clone, "build-release", "qlevel-%s.tar.gz" % VERSION)
    assert os.path.exists(tarball), "make dist made no " + tarball
    return clone, tarball


def check_contents(clone, tarball):
    prefix = "qlevel-%s/" % VERSION
    committed = run(["git", "-C", clone, "ls-files"]).stdout.split("\n")[:-1]
    with tarfile.open(tarball) as tar:
        names = [m.name for m in tar.getmembers() if m.isfile()]
        assert all(n.startswith(prefix) for n in names), "entries outside %s" % prefix
        files = {n[len(prefix):] for n in names}
        assert files == set(committed) | {"qlevel.spec"}, "tarball: unexpected %s, missing %s" % (
            sorted(files - set(committed) - {"qlevel.spec"}), sorted(set(committed) - files))
        spec = tar.extractfile(prefix + "qlevel.spec").read().decode()
    assert re.search(r"^Version:\s+%s$" % re.escape(VERSION), spec, re.M), "spec version:\n" + spec
    assert "@" + "VERSION@" not in spec and "@" + "DATE@" not in spec, "spec not filled in"


def check_rpm(tarball):
    top = os.path.join(WORK, "rpm")
    run(["rpmbuild", "-tb", "--define", "_topdir " + top, "--define", "_smp_mflags -j4", tarball])
    rpms = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(top, "RPMS")) for f in fs
            if f.startswith("qlevel-%s-" % VERSION) and not f.startswith("qlevel-debug")]
    assert len(rpms) == 1, "rpmbuild made %s" % rpms
    files = set(run(["rpm", "-qlp", rpms[0]]).stdout.split())
    assert files == RPM_FILES, "RPM: unexpected %s, missing %s" % (
        sorted(files - RPM_FILES), sorted(RPM_FILES - files))
    r = subprocess.run(["rpmlint", rpms[0]], env=ENV, capture_output=True, text=True)
    print(r.stdout.strip(), flush=True)
    summary = re.search(r"(\d+) errors?, (\d+) warnings?", r.stdout)
    assert summary and summary.groups() == ("0", "0"), "rpmlint:\n" + r.stdout + r.stderr


def main():
    for tool in ("git", "make", "cmake", "gzip"):
        if shutil.which(tool, path=ENV["PATH"]) is None:
            skip(tool + " is not installed")
    if not os.path.exists(os.path.join(SOURCE, ".git")):
        skip(SOURCE + " is not a git work tree")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    clone, first = make_dist("first")
    check_contents(clone, first)
    print("ok   make dist: %s" % os.path.basename(first), flush=True)
    time.sleep(2)  # entry times that followed the clock would now differ
    _, second = make_dist("another/place")
    run(["cmp", first, second])
    print("ok   the same bytes from another clone, later", flush=True)
    if shutil.which("rpmbuild", path=ENV["PATH"]) is None:
        print("rpmbuild is not installed: no RPM built", flush=True)
        return
    check_rpm(first)
    print("ok   rpmbuild -tb; rpmlint", flush=True)


if __name__ == "__main__":
    run_checks(main)
