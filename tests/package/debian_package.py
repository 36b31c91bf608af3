# SPDX-License-Identifier: MIT
"""Checks of a built Debian package, shared by the tests that build one
(make_test.py through make deb, debian_test.py through dpkg-buildpackage):

- check_package: its fields (version, section, a two-part description,
  Depends computed from the binary, a maintainer as 'name <address>') and
  exactly the files of the install in Debian's layout;
- check_layout: that layout unpacked: the man page, CHANGELOG.md and README
  compressed with gzip -9n, debian/changelog as changelog.gz, debian/copyright
  as the copyright file, and a hardened binary;
- lintian_tags: what lintian --pedantic -I -E says of a .deb or .changes;
- install_and_remove: dpkg -i then -r in a scratch root leaves nothing.
"""

import gzip
import os
import re
import shutil
import struct

import hardening
from package_harness import ENV, run, tree_files

DEB_EXPECTED = {
    "usr/bin/qlevel",
    "usr/share/man/man1/qlevel.1.gz",
    "usr/share/applications/qlevel.desktop",
    "usr/share/metainfo/invalid.qlevel.qlevel.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/qlevel.svg",
    "usr/share/icons/hicolor/48x48/apps/qlevel.png",
    "usr/share/doc/qlevel/README.md.gz",
    "usr/share/doc/qlevel/CHANGELOG.md.gz",
    "usr/share/doc/qlevel/changelog.gz",
    "usr/share/doc/qlevel/copyright",
}
# (file in the package, the source file it is, gzip -9n'd)
DOC_SOURCES = [
    ("usr/share/doc/qlevel/README.md.gz", "README.md"),
    ("usr/share/doc/qlevel/CHANGELOG.md.gz", "CHANGELOG.md"),
    ("usr/share/doc/qlevel/changelog.gz", "debian/changelog"),
    ("usr/share/doc/qlevel/copyright", "debian/copyright"),
]
# What a first upload of a package says of itself: it closes no bug report.
LINTIAN_ACCEPTED = {"initial-upload-closes-no-bugs"}


def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).stdout.rstrip("\n")


def check_package(deb, version):
    assert field(deb, "Package") == "qlevel"
    assert field(deb, "Version") == version, field(deb, "Version")
    assert field(deb, "Section"), "no Section"
    depends = field(deb, "Depends")
    for lib in ("libx11-6", "libc6", "libstdc++6"):
        assert re.search(r"(^|, )%s( |,|$)" % re.escape(lib), depends), "Depends: " + depends
    description = field(deb, "Description").split("\n")
    assert len(description) >= 2 and description[0].strip(), description
    assert description[1].strip() != description[0].strip(), "synopsis repeated: %r" % description
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    contents = {line.split()[-1].lstrip("./") for line in listing if not line.startswith("d")}
    assert contents == DEB_EXPECTED, "package: unexpected %s, missing %s" % (
        sorted(contents - DEB_EXPECTED), sorted(DEB_EXPECTED - contents))
    maintainer = field(deb, "Maintainer")
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[^@<>\s]+>", maintainer), maintainer


def unpack_gzip_9n(path):
    """The bytes of a gzip -9n file: maximum compression, no name, no time."""
    with open(path, "rb") as f:
        packed = f.read()
    assert packed[:3] == b"\x1f\x8b\x08", path + " is not gzip"
    flags, mtime, level = packed[3], struct.unpack("<I", packed[4:8])[0], packed[8]
    assert flags & 0x08 == 0 and mtime == 0, path + " stores a name or time (not gzip -n)"
    assert level == 2, path + " is not gzip -9"  # XFL 2: maximum compression
    return gzip.decompress(packed)


def check_layout(deb, root, source, version, day):
    """The package unpacked in root, against the source tree it was built from."""
    shutil.rmtree(root, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, root])
    for packed, original in DOC_SOURCES:
        path = os.path.join(root, packed)
        if packed.endswith(".gz"):
            content = unpack_gzip_9n(path)
        else:
            with open(path, "rb") as f:
                content = f.read()
        with open(os.path.join(source, original), "rb") as f:
            assert content == f.read(), "%s is not %s" % (packed, original)
    page = unpack_gzip_9n(os.path.join(root, "usr/share/man/man1/qlevel.1.gz")).decode()
    th = '.TH QLEVEL 1 "%s" "qlevel %s"' % (day, version)
    assert th in page, "the man page lacks " + th
    binary = os.path.join(root, "usr/bin/qlevel")
    failed = hardening.failures(binary)
    assert not failed, "the packaged %s fails: %s" % (binary, ", ".join(failed))


def lintian_tags(path):
    """lintian --pedantic -I -E on a .deb or .changes: the tags beyond the accepted ones."""
    out = run(["lintian", "--pedantic", "-I", "-E", "--fail-on", "none", path]).stdout
    print(out.strip() or "lintian: no tag", flush=True)
    tags = re.findall(r"^([EWIPX]): \S+: (\S+)(.*)$", out, re.M)
    return ["%s: %s%s" % tag for tag in tags if tag[1] not in LINTIAN_ACCEPTED]


def install_and_remove(deb, scratch):
    """dpkg -i then -r into a scratch root with an empty package database."""
    shutil.rmtree(scratch, ignore_errors=True)
    admin = os.path.join(scratch, "var/lib/dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    dpkg = ["dpkg", "--root=" + scratch, "--force-depends", "--force-script-chrootless"]
    if os.geteuid() != 0:
        dpkg.append("--force-not-root")
    run(dpkg + ["-i", deb])
    installed = {p for p in tree_files(scratch) if not p.startswith("var/lib/dpkg")}
    assert installed == DEB_EXPECTED, "dpkg -i: %s" % sorted(installed ^ DEB_EXPECTED)
    assert "Status: install ok installed" in run(dpkg + ["-s", "qlevel"]).stdout
    run(dpkg + ["-r", "qlevel"])
    left = {p for p in tree_files(scratch) if not p.startswith("var/lib/dpkg")}
    assert left == set(), "dpkg -r left %s" % sorted(left)


def tools_missing(tools):
    return [t for t in tools if shutil.which(t, path=ENV["PATH"]) is None]
