# SPDX-License-Identifier: MIT
"""One version, one release date, written in the places that must carry
them, and those places agree:

- CHANGELOG.md's newest dated heading is the build's project version (the
  version --version prints), and debian/changelog's top entry is the same
  version, stamped on the same day (UTC);
- the configured man page says that version and that date;
- cmake/source_date_epoch.sh prints debian/changelog's top entry's time,
  or SOURCE_DATE_EPOCH when that is set, and refuses a malformed one;
- debian/copyright's Copyright line and licence text are LICENSE's.

Usage: versions_test.py PROJECT_VERSION MAN_PAGE SOURCE_DIR
"""

import email.utils
import os
import re
import subprocess
import sys

from package_harness import run_checks


def changelog_releases(path):
    with open(path) as f:
        return re.findall(r"^## \[([0-9][^]]*)\] - (\d{4}-\d\d-\d\d)$", f.read(), re.M)


def debian_top_entry(path):
    """(package, version, seconds since the epoch) of the top entry."""
    with open(path) as f:
        text = f.read()
    head = re.match(r"^(\S+) \(([^)]+)\) [^;]+; urgency=\w+\n", text)
    assert head, path + ": the first line is not 'package (version) distribution; urgency=...'"
    trailer = re.search(r"^ -- [^<>]+ <[^<>]+>  (.+)$", text, re.M)
    assert trailer, path + ": no ' -- name <address>  date' line"
    stamp = email.utils.parsedate_to_datetime(trailer.group(1))
    return head.group(1), head.group(2), int(stamp.timestamp())


def utc_day(seconds):
    return subprocess.run(["date", "-u", "-d", "@%d" % seconds, "+%Y-%m-%d"], capture_output=True,
                          text=True, check=True).stdout.strip()


def epoch_script(source, value):
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    if value is not None:
        env["SOURCE_DATE_EPOCH"] = value
    return subprocess.run(["sh", os.path.join(source, "cmake", "source_date_epoch.sh")], env=env,
                          capture_output=True, text=True, cwd="/")


def check_release(version, source):
    releases = changelog_releases(os.path.join(source, "CHANGELOG.md"))
    assert releases, "CHANGELOG.md has no dated release"
    assert releases[0][0] == version, "CHANGELOG.md's newest release is %s, the project is %s" % (
        releases[0][0], version)
    package, deb_version, stamp = debian_top_entry(os.path.join(source, "debian", "changelog"))
    assert (package, deb_version) == ("qlevel", version), "debian/changelog: %s %s, project %s" % (
        package, deb_version, version)
    assert utc_day(stamp) == releases[0][1], "debian/changelog is dated %s, CHANGELOG.md %s" % (
        utc_day(stamp), releases[0][1])
    return releases[0][1], stamp


def check_man_page(page, version, day):
    with open(page) as f:
        th = re.search(r'^\.TH QLEVEL 1 "([^"]*)" "([^"]*)"', f.read(), re.M)
    assert th, page + " has no .TH line"
    assert th.groups() == (day, "qlevel " + version), "man page .TH %s, release %s %s" % (
        th.groups(), version, day)


def check_epoch_script(source, stamp):
    for value, status, out in [(None, 0, str(stamp)), ("1234567890", 0, "1234567890"),
                               ("yesterday", 1, ""), ("12 34", 1, "")]:
        r = epoch_script(source, value)
        assert (r.returncode, r.stdout.strip()) == (status, out), (
            "source_date_epoch.sh with SOURCE_DATE_EPOCH=%r: status %d, %r %r" % (
                value, r.returncode, r.stdout, r.stderr))


def check_copyright(source):
    with open(os.path.join(source, "LICENSE")) as f:
        license_text = f.read()
    holders = re.search(r"^Copyright \(c\) (.+)$", license_text, re.M)
    assert holders, "LICENSE without a Copyright (c) line"
    body = license_text[holders.end():].strip("\n").split("\n")
    with open(os.path.join(source, "debian", "copyright")) as f:
        copyright_text = f.read()
    files = copyright_text.split("\n\n")[1]
    assert re.search(r"^Copyright: %s$" % re.escape(holders.group(1)), files, re.M), files
    text = files[files.index("\nLicense: ") + 1:].split("\n", 1)[1]
    expected = "".join(" %s\n" % (line or ".") for line in body)
    assert text == expected, "debian/copyright's licence text is not LICENSE's:\n" + text


def main():
    version, man_page, source = sys.argv[1:4]
    day, stamp = check_release(version, source)
    print("ok   CHANGELOG.md and debian/changelog: %s of %s" % (version, day), flush=True)
    check_man_page(man_page, version, day)
    print("ok   man page", flush=True)
    check_epoch_script(source, stamp)
    print("ok   source_date_epoch.sh", flush=True)
    check_copyright(source)
    print("ok   debian/copyright", flush=True)


if __name__ == "__main__":
    run_checks(main)
