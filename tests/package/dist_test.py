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
  the program's files (and the build-id links rpm adds), and rpmlint reports
  0 errors and 0 warnings on it, signed as a release is (a throwaway key
  here), with rpmlint.toml for what Debian's rpmlint leaves to a
  distribution's configuration (the licence list, gzip for man pages) and
  the one false report it names (the man page qlevel(1) is checked here).

Environment: QLEVEL_SOURCE_DIR (the tree), PACKAGE_BUILD_DIR (scratch,
emptied first), PROJECT_VERSION.
"""

import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import time

from package_harness import ENV, run, run_checks, skip

SOURCE = os.environ["QLEVEL_SOURCE_DIR"]
WORK = os.environ["PACKAGE_BUILD_DIR"]
VERSION = os.environ["PROJECT_VERSION"]
MAKE_ENV = {k: v for k, v in ENV.items()
            if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "SOURCE_DATE_EPOCH")}
HERE = os.path.dirname(os.path.abspath(__file__))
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
# The folder rpm names the documentation's after the package (qlevel or
# qlevel-VERSION, by distribution).
DOC_FOLDER = re.compile(r"^(/usr/share/(doc|licenses)/qlevel)-[0-9.]+(/|$)")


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


def rpm_files(rpm):
    listed = run(["rpm", "-qlp", rpm]).stdout.split()
    files = {DOC_FOLDER.sub(r"\1\3", f) for f in listed if not f.startswith("/usr/lib/.build-id")}
    return files - {"/usr/share/doc/qlevel", "/usr/share/licenses/qlevel"}


def sign(rpm):
    """Signed with a key made for the purpose, as a release is before it is
    published; the environment whose rpm (a database of its own, through
    HOME's .rpmmacros) knows that key."""
    home = os.path.join(WORK, "home")
    os.makedirs(home)
    with open(os.path.join(home, ".rpmmacros"), "w") as f:
        f.write("%%_dbpath %s\n%%__gpg %s\n%%_gpg_name qlevel test\n" % (
            os.path.join(home, "rpmdb"), shutil.which("gpg")))
    # gpg-agent's socket lives in GNUPGHOME and a socket's path has at most
    # 107 bytes: below a package build's deep folder there is no room for it.
    gnupg = tempfile.mkdtemp(prefix="qlevel-gnupg-", dir="/tmp")
    env = dict(ENV, HOME=home, GNUPGHOME=gnupg)
    try:
        run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
             "qlevel test <test@qlevel.invalid>", "rsa2048", "sign", "1d"], env=env)
        key = os.path.join(home, "key.asc")
        run(["gpg", "--batch", "--armor", "--output", key, "--export", "qlevel test"], env=env)
        run(["rpmdb", "--initdb"], env=env)
        run(["rpmkeys", "--import", key], env=env)
        run(["rpmsign", "--addsign", rpm], env=env)
    finally:
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, capture_output=True)
        shutil.rmtree(gnupg, ignore_errors=True)
    return env


def check_rpm(tarball):
    top = os.path.join(WORK, "rpm")
    run(["rpmbuild", "-tb", "--define", "_topdir " + top, "--define", "_smp_mflags -j4", tarball])
    rpms = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(top, "RPMS")) for f in fs]
    assert len(rpms) == 1 and os.path.basename(rpms[0]).startswith("qlevel-%s-" % VERSION), rpms
    files = rpm_files(rpms[0])
    assert files == RPM_FILES, "RPM: unexpected %s, missing %s" % (
        sorted(files - RPM_FILES), sorted(RPM_FILES - files))
    signed = sign(rpms[0])
    r = subprocess.run(["rpmlint", "-c", os.path.join(HERE, "rpmlint.toml"), rpms[0]], env=signed,
                       capture_output=True, text=True)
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
    missing = [t for t in ("rpmbuild", "rpmsign", "rpmlint", "gpg")
               if shutil.which(t, path=ENV["PATH"]) is None]
    if missing:
        print("%s not installed: no RPM built" % ", ".join(missing), flush=True)
        return
    check_rpm(first)
    print("ok   rpmbuild -tb; rpmlint", flush=True)


if __name__ == "__main__":
    run_checks(main)
