# SPDX-License-Identifier: MIT
"""Installing qlevel as a packager does: a fresh build with
-DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr installed into a DESTDIR,
then `cpack -G DEB` and the package installed and removed with dpkg in a
scratch root.

The installed tree must be exactly the expected files below the prefix; the
program reports the project version; the man page renders without a warning
and documents every option --help lists; the desktop entry validates; the
icons are a 48x48 PNG and an SVG. The package must carry the version, a
section, a two-part description, Depends computed from the binary, the files
of the install in Debian's layout (man page and changelogs compressed with
gzip -9n, a Debian-format changelog of the project's releases, the licence
as a machine-readable copyright file), pass lintian --pedantic with no tag
where lintian is installed, and leave nothing behind when removed.

Environment: QLEVEL_SOURCE_DIR (the tree), PACKAGE_BUILD_DIR (scratch,
emptied first), CMAKE (the cmake to use; cpack is found next to it).
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("QLEVEL_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
WORK = os.environ.get("PACKAGE_BUILD_DIR", os.path.join(SOURCE, "build", "package-test"))
CMAKE = os.environ.get("CMAKE", "cmake")
CPACK = os.path.join(os.path.dirname(CMAKE), "cpack") if os.path.isabs(CMAKE) else "cpack"
PREFIX = "/usr"
EXPECTED = {
    "usr/bin/qlevel",
    "usr/share/man/man1/qlevel.1",
    "usr/share/applications/qlevel.desktop",
    "usr/share/metainfo/invalid.qlevel.qlevel.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/qlevel.svg",
    "usr/share/icons/hicolor/48x48/apps/qlevel.png",
    "usr/share/doc/qlevel/README.md",
    "usr/share/doc/qlevel/LICENSE",
    "usr/share/doc/qlevel/CHANGELOG.md",
}
# The package holds the install with Debian's names for the documentation.
DEB_RENAMED = {
    "usr/share/man/man1/qlevel.1": "usr/share/man/man1/qlevel.1.gz",
    "usr/share/doc/qlevel/CHANGELOG.md": "usr/share/doc/qlevel/CHANGELOG.md.gz",
    "usr/share/doc/qlevel/README.md": "usr/share/doc/qlevel/README.md.gz",
    "usr/share/doc/qlevel/LICENSE": "usr/share/doc/qlevel/copyright",
}
# and Debian's changelog made from the project's.
DEB_CHANGELOG = "usr/share/doc/qlevel/changelog.gz"
DEB_EXPECTED = {DEB_RENAMED.get(path, path) for path in EXPECTED} | {DEB_CHANGELOG}
# lintian tags (of any level, --pedantic) the package may carry, each with
# the reason it is sound.
LINTIAN_ACCEPTED = set()
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "EXIT STATUS",
                "FILES", "EXAMPLES", "SEE ALSO"]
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
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        m = re.search(r"^project\(qlevel VERSION ([0-9.]+)", f.read(), re.M)
    assert m, "no project(qlevel VERSION ...) line"
    return m.group(1)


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


def check_png_48(path):
    with open(path, "rb") as f:
        head = f.read(33)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    assert struct.unpack(">II", head[16:24]) == (48, 48), path


def check_man_page(page, help_text, version):
    r = run(["man", "--warnings", "-l", page])
    assert r.stderr.strip() == "", "man warnings:\n" + r.stderr
    text = r.stdout
    for section in MAN_SECTIONS:
        assert re.search(r"^%s$" % section, text, re.M), "man page lacks " + section
    assert "iostat(1)" in text
    assert "qlevel %s" % version in text, "man page without the version"
    for option in sorted(set(re.findall(r"--[a-z][a-z-]*", help_text))):
        assert option in text, "man page does not document " + option


def check_tree(stage, version):
    files = tree_files(stage)
    assert files == EXPECTED, "installed: unexpected %s, missing %s" % (
        sorted(files - EXPECTED), sorted(EXPECTED - files))
    binary = os.path.join(stage, "usr/bin/qlevel")
    assert os.access(binary, os.X_OK), binary
    assert run([binary, "--version"]).stdout == "qlevel %s\n" % version
    help_text = run([binary, "--help"]).stdout
    check_man_page(os.path.join(stage, "usr/share/man/man1/qlevel.1"), help_text, version)
    desktop = os.path.join(stage, "usr/share/applications/qlevel.desktop")
    r = run(["desktop-file-validate", desktop])
    assert r.stdout.strip() == "" and r.stderr.strip() == "", r.stdout + r.stderr
    with open(desktop) as f:
        entry = f.read()
    assert re.search(r"^Icon=qlevel$", entry, re.M) and re.search(
        r"^Categories=System;Monitor;$", entry, re.M), entry
    check_png_48(os.path.join(stage, "usr/share/icons/hicolor/48x48/apps/qlevel.png"))
    svg = ET.parse(os.path.join(stage, "usr/share/icons/hicolor/scalable/apps/qlevel.svg"))
    assert svg.getroot().tag == "{http://www.w3.org/2000/svg}svg"


def check_package(deb, version):
    field = lambda name: run(["dpkg-deb", "-f", deb, name]).stdout.rstrip("\n")
    assert field("Package") == "qlevel"
    assert field("Version") == version
    assert field("Section"), "no Section"
    depends = field("Depends")
    for lib in ("libx11-6", "libc6", "libstdc++6"):
        assert re.search(r"(^|, )%s( |,|$)" % re.escape(lib), depends), "Depends: " + depends
    description = field("Description").split("\n")
    assert len(description) >= 2 and description[0].strip(), description
    assert description[1].strip() != description[0].strip(), "synopsis repeated: %r" % description
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    contents = {line.split()[-1].lstrip("./") for line in listing if not line.startswith("d")}
    assert contents == DEB_EXPECTED, "package: unexpected %s, missing %s" % (
        sorted(contents - DEB_EXPECTED), sorted(DEB_EXPECTED - contents))
    maintainer = field("Maintainer")
    assert re.fullmatch(r"[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[^@<>\s]+>", maintainer), maintainer


def check_gzip_9n(path, original):
    """gzip -9n: the original bytes, maximum compression, no name, no time."""
    with open(path, "rb") as f:
        packed = f.read()
    assert packed[:3] == b"\x1f\x8b\x08", path + " is not gzip"
    flags, mtime, level = packed[3], struct.unpack("<I", packed[4:8])[0], packed[8]
    assert flags & 0x08 == 0 and mtime == 0, path + " stores a name or time (not gzip -n)"
    assert level == 2, path + " is not gzip -9"  # XFL 2: maximum compression
    with open(original, "rb") as f:
        assert gzip.decompress(packed) == f.read(), path + " differs from " + original


def debian_copyright(license_text):
    """The machine-readable copyright file that LICENSE stands for."""
    holders = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M)
    assert holders, "LICENSE without a Copyright (c) line"
    body = license_text[holders.end():].strip("\n").split("\n")
    return ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: qlevel\n\nFiles: *\nCopyright: %s\nLicense: MIT\n" % holders.group(1)
            + "".join(" %s\n" % (line or ".") for line in body))


def check_debian_layout(deb, root, stage):
    """The documentation in the package, unpacked in root, against the plain install."""
    run(["dpkg-deb", "-x", deb, root])
    for plain, packed in DEB_RENAMED.items():
        if packed.endswith(".gz"):
            check_gzip_9n(os.path.join(root, packed), os.path.join(stage, plain))
    with open(os.path.join(stage, "usr/share/doc/qlevel/LICENSE")) as f:
        expected = debian_copyright(f.read())
    with open(os.path.join(root, "usr/share/doc/qlevel/copyright")) as f:
        assert f.read() == expected, "copyright file is not LICENSE in the Debian format"
    check_debian_changelog(os.path.join(root, DEB_CHANGELOG), os.path.join(WORK, "changelog"))


def check_debian_changelog(packed, scratch):
    """Debian's changelog: one entry a dated release of CHANGELOG.md, newest first."""
    with open(packed, "rb") as f, open(scratch, "wb") as out:
        out.write(gzip.decompress(f.read()))
    with open(os.path.join(SOURCE, "CHANGELOG.md")) as f:
        releases = re.findall(r"^## \[([0-9][^]]*)\] - (\d{4}-\d\d-\d\d)$", f.read(), re.M)
    assert releases, "CHANGELOG.md without a dated release"
    out = run(["dpkg-parsechangelog", "-l", scratch, "--all", "-S", "Version"]).stdout.split()
    assert out == [version for version, _ in releases], "changelog versions %s" % out
    for release, (version, day) in enumerate(releases):
        entry = ["dpkg-parsechangelog", "-l", scratch, "--offset", str(release), "--count", "1"]
        stamp = int(run(entry + ["-S", "Timestamp"]).stdout)
        assert time.strftime("%Y-%m-%d", time.gmtime(stamp)) == day, (version, stamp)


def check_lintian(deb):
    """No lintian tag at any level beyond the accepted ones."""
    if shutil.which("lintian", path=ENV["PATH"]) is None:
        print("lintian is not installed: the package is not linted", flush=True)
        return
    out = run(["lintian", "--pedantic", "--fail-on", "none", deb]).stdout
    tags = re.findall(r"^([EWIPX]): \S+: (\S+)(.*)$", out, re.M)
    bad = ["%s: %s%s" % tag for tag in tags if tag[1] not in LINTIAN_ACCEPTED]
    assert not bad, "lintian:\n" + "\n".join(bad)


def install_and_remove(deb, scratch):
    """dpkg -i then -r into a scratch root with an empty package database."""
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


def main():
    for tool in ("man", "desktop-file-validate", "dpkg-deb", "dpkg", "dpkg-shlibdeps"):
        if shutil.which(tool, path=ENV["PATH"]) is None:
            skip(tool + " is not installed")
    version = project_version()
    shutil.rmtree(WORK, ignore_errors=True)
    build, stage = os.path.join(WORK, "build"), os.path.join(WORK, "stage")
    run([CMAKE, "-S", SOURCE, "-B", build, "-DBUILD_TESTING=OFF",
         "-DCMAKE_INSTALL_PREFIX=" + PREFIX, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
    tests = run(["ctest", "--test-dir", build, "-N"]).stdout
    assert re.search(r"Total Tests: 0", tests), "tests registered with BUILD_TESTING=OFF:\n" + tests
    run([CMAKE, "--build", build, "-j4"])
    run([CMAKE, "--install", build], env=dict(ENV, DESTDIR=stage))
    check_tree(stage, version)
    print("ok   install tree", flush=True)

    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    run([CPACK, "-G", "DEB"], cwd=build)
    deb = os.path.join(build, "qlevel_%s_%s.deb" % (version, arch))
    assert os.path.exists(deb), "no %s; built: %s" % (deb, os.listdir(build))
    check_package(deb, version)
    check_debian_layout(deb, os.path.join(WORK, "unpacked"), stage)
    check_lintian(deb)
    print("ok   Debian package", flush=True)
    install_and_remove(deb, os.path.join(WORK, "root"))
    print("ok   dpkg -i / -r in a scratch root", flush=True)


def run_checks(checks):
    """Runs checks(); a failed assertion prints FAILED and its message, status 1."""
    try:
        checks()
    except AssertionError as e:
        print("FAILED: %s" % e, flush=True)
        sys.exit(1)


if __name__ == "__main__":
    run_checks(main)
