# SPDX-License-Identifier: MIT
"""The AppStream metadata the install ships, as configured in the build.

appstreamcli validates it offline with no error and no warning (infos and
pedantic notes are printed, not failed). Then what the validator cannot
know: the launchable is the desktop entry the install ships and the summary
is that entry's Comment, the screenshots are the README's pictures, and the
releases are CHANGELOG.md's dated headings, newest first.

Usage: metainfo_test.py METAINFO SOURCE_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

from package_harness import run_checks, skip


def validate(path):
    r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", "--no-color", path],
                       capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    print(r.stdout.strip(), flush=True)
    issues = re.findall(r"^([EW]): (.*)$", r.stdout, re.M)
    assert r.returncode == 0 and not issues, "appstreamcli: status %d\n%s%s" % (
        r.returncode, r.stdout, r.stderr)


def desktop_comment(path):
    with open(path) as f:
        m = re.search(r"^Comment=(.*)$", f.read(), re.M)
    assert m, path + " has no Comment"
    return m.group(1)


def changelog_releases(path):
    with open(path) as f:
        return re.findall(r"^## \[([0-9][^]]*)\] - (\d{4}-\d\d-\d\d)$", f.read(), re.M)


def readme_pictures(path):
    with open(path) as f:
        return re.findall(r"!\[[^]]*\]\((docs/[^)]+\.png)\)", f.read())


def main():
    metainfo, source = sys.argv[1], sys.argv[2]
    if shutil.which("appstreamcli") is None:
        skip("appstreamcli is not installed")
    validate(metainfo)
    component = ET.parse(metainfo).getroot()
    assert os.path.basename(metainfo) == component.findtext("id") + ".metainfo.xml", metainfo

    launchable = component.find("launchable[@type='desktop-id']")
    assert launchable is not None, "no desktop-id launchable"
    desktop = os.path.join(source, "data", launchable.text)
    assert os.path.exists(desktop), "the launchable names %s, which is not shipped" % desktop
    assert component.findtext("summary") == desktop_comment(desktop), "summary is not the Comment"

    images = [os.path.basename(i.text) for i in component.iter("image")]
    pictures = [os.path.basename(p) for p in readme_pictures(os.path.join(source, "README.md"))]
    assert pictures and images == pictures, "screenshots %s, README %s" % (images, pictures)
    for picture in pictures:
        assert os.path.exists(os.path.join(source, "docs", picture)), picture

    releases = [(r.get("version"), r.get("date")) for r in component.iter("release")]
    expected = changelog_releases(os.path.join(source, "CHANGELOG.md"))
    assert expected and releases == expected, "releases %s, CHANGELOG %s" % (releases, expected)
    assert component.find("content_rating") is not None, "no content rating"
    print("ok   %s" % os.path.basename(metainfo), flush=True)


if __name__ == "__main__":
    run_checks(main)
