# SPDX-License-Identifier: MIT
"""Installing qlevel as a packager does: a fresh build with
-DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr installed into a DESTDIR.

That build is configured where GoogleTest and Google Benchmark cannot be
found, and registers no test and makes no test or benchmark target (while
the same configure with the tests on fails for want of GoogleTest, so the
packages really were out of reach). The installed tree must be exactly the
expected files below the prefix; the program reports the project version;
the man page renders without a warning and documents every option --help
lists; the desktop entry validates; the icons are a 48x48 PNG and an SVG.
The Debian package is checked where it is built (make_test.py,
debian_test.py, with debian_package.py).

Environment: QLEVEL_SOURCE_DIR (the tree), PACKAGE_BUILD_DIR (scratch,
emptied first), CMAKE (the cmake to use), PROJECT_VERSION.
"""

import os
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ET

from package_harness import ENV, project_version, run, run_checks, skip, tree_files

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("QLEVEL_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
WORK = os.environ.get("PACKAGE_BUILD_DIR", os.path.join(SOURCE, "build", "package-test"))
CMAKE = os.environ.get("CMAKE", "cmake")
PREFIX = "/usr"
# Packages the build with the tests off must not need: CMake cannot find them.
WITHOUT_TEST_PACKAGES = ["-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                         "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"]
# Targets only a test build has.
TEST_TARGET = re.compile(r"^\.\.\. (\w+_(test|bench|fuzz)|wm_delete|cover_window|x_open_retry|"
                         r"tsan_tests|fuzz_targets)$", re.M)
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
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "EXIT STATUS",
                "FILES", "EXAMPLES", "SEE ALSO"]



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


def check_without_tests(build):
    """-DBUILD_TESTING=OFF configures without GoogleTest: no test, no test target."""
    run([CMAKE, "-S", SOURCE, "-B", build, "-DBUILD_TESTING=OFF", "-DCMAKE_INSTALL_PREFIX=" + PREFIX,
         "-DCMAKE_BUILD_TYPE=RelWithDebInfo"] + WITHOUT_TEST_PACKAGES)
    tests = run(["ctest", "--test-dir", build, "-N"]).stdout
    assert re.search(r"Total Tests: 0", tests), "tests registered with BUILD_TESTING=OFF:\n" + tests
    targets = run([CMAKE, "--build", build, "--target", "help"]).stdout
    found = [m.group(1) for m in TEST_TARGET.finditer(targets)]
    assert not found, "test targets with BUILD_TESTING=OFF: %s" % found
    with_tests = os.path.join(WORK, "with-tests")
    r = subprocess.run([CMAKE, "-S", SOURCE, "-B", with_tests, "-DBUILD_TESTING=ON"]
                       + WITHOUT_TEST_PACKAGES, env=ENV, capture_output=True, text=True)
    assert r.returncode != 0 and "GTest" in r.stderr, (
        "with the tests on and GoogleTest out of reach, configure: status %d\n%s" % (
            r.returncode, r.stderr[-2000:]))


def main():
    for tool in ("man", "desktop-file-validate"):
        if shutil.which(tool, path=ENV["PATH"]) is None:
            skip(tool + " is not installed")
    version = project_version()
    shutil.rmtree(WORK, ignore_errors=True)
    build, stage = os.path.join(WORK, "build"), os.path.join(WORK, "stage")
    check_without_tests(build)
    print("ok   -DBUILD_TESTING=OFF without GoogleTest: no test, no test target", flush=True)
    run([CMAKE, "--build", build, "-j4"])
    run([CMAKE, "--install", build], env=dict(ENV, DESTDIR=stage))
    check_tree(stage, version)
    print("ok   install tree", flush=True)


if __name__ == "__main__":
    run_checks(main)
