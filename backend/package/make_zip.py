#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a zip that depends only on its inputs' bytes: members in the order
given, each stamped with SOURCE_DATE_EPOCH (zip keeps local time in 2-second
steps from 1980; the UTC time is stored), mode 0644 (0755 for .exe), deflated
at a fixed level.

Usage: make_zip.py OUT.zip SOURCE_DATE_EPOCH NAME=FILE...
NAME is the path inside the zip."""

import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a zip holds


def member(name, epoch):
    info = zipfile.ZipInfo(name, time.gmtime(max(epoch, ZIP_EPOCH))[:6])
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3  # Unix, so that the mode below is read
    mode = 0o755 if name.endswith(".exe") else 0o644
    info.external_attr = (0o100000 | mode) << 16
    return info


def main(argv):
    if len(argv) < 4 or not argv[2].isdigit() or any("=" not in a for a in argv[3:]):
        sys.stderr.write(__doc__)
        return 2
    out, epoch = argv[1], int(argv[2])
    with zipfile.ZipFile(out, "w") as z:
        for pair in argv[3:]:
            name, path = pair.split("=", 1)
            with open(path, "rb") as f:
                z.writestr(member(name, epoch), f.read(), compresslevel=9)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
