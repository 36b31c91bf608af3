# SPDX-License-Identifier: MIT
"""The packager's make targets, from a fresh clone as a packager gets it.

The committed tree is cloned with git into a scratch folder (so what is not
committed is not tested here), and there:

- `make deb`, the one command, builds the package with dpkg-buildpackage
  (DEB_BUILD_OPTIONS=nocheck: the tests run here already; QLEVEL_NO_INSTALL=1:
  a test installs no package, so one missing for the build is a skip),
  into build-release/ and nowhere else: the package's fields and files
  (debian_package.py), lintian --pedantic -I -E on its .changes reports no
  tag beyond a first upload's, and dpkg -i/-r in a scratch root leaves
  nothing.
- `make install DESTDIR=...` then `make uninstall DESTDIR=...` leave the
  DESTDIR as it was, for each starting tree in UNINSTALL_CASES: the files
  the install listed go, and so do the directories it made, while files and
  directories that were there before stay, even empty ones and those
  inside the package's own folders. The installed binary is stripped.
- `make uninstall` with another DESTDIR than the install's is refused and
  removes nothing, there or in the real one.

Environment: QLEVEL_SOURCE_DIR (the tree), PACKAGE_BUILD_DIR (scratch,
emptied first), PROJECT_VERSION.
"""

import hashlib
import os
import re
import shutil
import subprocess

import debian_package
import hardening
from package_harness import ENV, project_version, run, run_checks, skip

SOURCE = os.environ.get("QLEVEL_SOURCE_DIR", os.path.dirname(os.path.dirname(
    os.path.dirname(os.path.abspath(__file__)))))
WORK = os.environ.get("PACKAGE_BUILD_DIR", os.path.join(SOURCE, "build", "make-test"))
# A make run by the test gets no job server or flags of the make running ctest.
MAKE_ENV = {k: v for k, v in ENV.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
MAKE_ENV.update(QLEVEL_NO_INSTALL="1", DEB_BUILD_OPTIONS="nocheck parallel=4")
PREFIX = "usr/local"  # the Makefile's default

# (what, the tree below DESTDIR before the install: folders end in "/",
# files map to their bytes; None: the DESTDIR itself does not exist,
# how many times make install runs before make uninstall)
UNINSTALL_CASES = [
    ("an empty DESTDIR", {}, 1),
    ("a DESTDIR that does not exist yet", None, 1),
    ("installed twice", {}, 2),
    ("a prefix in use", {
        PREFIX + "/bin/other": b"another program\n",
        PREFIX + "/share/man/man1/": None,
        PREFIX + "/share/applications/": None,
        PREFIX + "/share/doc/qlevel/notes.txt": b"the user's own notes\n",
        PREFIX + "/share/icons/hicolor/48x48/apps/other.png": b"not ours\n",
    }, 1),
]


def make(clone, *args, check=True):
    r = subprocess.run(["make", "--no-print-directory"] + list(args), cwd=clone, env=MAKE_ENV,
                       capture_output=True, text=True)
    if check:
        assert r.returncode == 0, "make %s: status %d\n%s%s" % (
            " ".join(args), r.returncode, r.stdout[-3000:], r.stderr[-3000:])
    return r


def snapshot(root):
    """Every folder and file below root, files with a digest of their bytes;
    None when root does not exist."""
    if not os.path.isdir(root):
        return None
    found = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel != ".":
            found[rel + "/"] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.normpath(os.path.join(rel, name))] = hashlib.sha1(f.read()).digest()
    return found


def make_tree(root, tree):
    if tree is None:
        return
    os.makedirs(root)
    for path, content in tree.items():
        full = os.path.join(root, path)
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)


def release_day(clone):
    with open(os.path.join(clone, "CHANGELOG.md")) as f:
        return re.search(r"^## \[[0-9][^]]*\] - (\d{4}-\d\d-\d\d)$", f.read(), re.M).group(1)


def check_deb(clone, version):
    r = subprocess.run(["dpkg-checkbuilddeps", "-P", "nocheck"], cwd=clone, env=MAKE_ENV,
                       capture_output=True, text=True)
    if r.returncode != 0:
        skip("the package's build needs: " + r.stderr.strip())
    parent = set(os.listdir(WORK))
    make(clone, "deb")
    assert set(os.listdir(WORK)) == parent, "make deb wrote beside the tree: %s" % sorted(
        set(os.listdir(WORK)) - parent)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    out = os.path.join(clone, "build-release")
    deb = os.path.join(out, "qlevel_%s_%s.deb" % (version, arch))
    assert os.path.exists(deb), "make deb made no %s" % deb
    debian_package.check_package(deb, version)
    debian_package.check_layout(deb, os.path.join(WORK, "deb"), clone, version, release_day(clone))
    tags = debian_package.lintian_tags(os.path.join(out, "qlevel_%s_%s.changes" % (version, arch)))
    assert not tags, "lintian --pedantic -I -E:\n" + "\n".join(tags)
    debian_package.install_and_remove(deb, os.path.join(WORK, "root"))


def check_stripped(binary):
    sections = hardening.readelf(["-S"], binary)
    for section in (".symtab", ".debug_info"):
        assert " %s " % section not in sections, "%s keeps %s" % (binary, section)


def check_uninstall(clone, what, tree, installs):
    dest = os.path.join(WORK, "dest")
    shutil.rmtree(dest, ignore_errors=True)
    make_tree(dest, tree)
    before = snapshot(dest)
    for _ in range(installs):
        make(clone, "install", "DESTDIR=" + dest)
    check_stripped(os.path.join(dest, PREFIX, "bin/qlevel"))
    make(clone, "uninstall", "DESTDIR=" + dest)
    after = snapshot(dest)
    assert (after is None) == (before is None), "%s: make uninstall %s the DESTDIR itself" % (
        what, "removed" if after is None else "left")
    assert after == before, "%s: make uninstall left %s, removed %s" % (
        what, sorted(set(after) - set(before)), sorted(set(before) - set(after)))


def check_other_destdir_refused(clone):
    dest, other = os.path.join(WORK, "dest"), os.path.join(WORK, "other")
    for folder in (dest, other):
        shutil.rmtree(folder, ignore_errors=True)
    make(clone, "install", "DESTDIR=" + dest)
    shutil.copytree(dest, other, symlinks=True)
    installed = snapshot(dest)
    r = make(clone, "uninstall", "DESTDIR=" + other, check=False)
    assert r.returncode != 0, "make uninstall with another DESTDIR was not refused"
    assert "nothing removed" in r.stderr, r.stderr
    assert snapshot(other) == installed and snapshot(dest) == installed, "refused, yet removed files"
    make(clone, "uninstall", "DESTDIR=" + dest)


def main():
    missing = debian_package.tools_missing(
        ["git", "make", "lintian", "dpkg-deb", "dpkg-buildpackage", "dh", "readelf"])
    if missing:
        skip(", ".join(missing) + " not installed")
    if not os.path.exists(os.path.join(SOURCE, ".git")):
        skip(SOURCE + " is not a git work tree")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    clone = os.path.join(WORK, "clone")
    run(["git", "clone", "--quiet", SOURCE, clone])
    check_deb(clone, project_version())
    print("ok   make deb from a fresh clone: fields, files, lintian, dpkg -i/-r", flush=True)
    for what, tree, installs in UNINSTALL_CASES:
        check_uninstall(clone, what, tree, installs)
        print("ok   make install; make uninstall: %s" % what, flush=True)
    check_other_destdir_refused(clone)
    print("ok   make uninstall with another DESTDIR refused", flush=True)


if __name__ == "__main__":
    run_checks(main)
