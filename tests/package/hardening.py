# SPDX-License-Identifier: MIT
"""The hardening a distribution builds with, read back from a linked binary
with readelf (see hardening_test.py): the checks, and which of them a
binary fails."""

import re
import subprocess

# (what, readelf options, pattern, whether it must be present)
CHECKS = [
    ("BIND_NOW (-z now)", ["-d"], r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b", True),
    ("position-independent executable", ["-d"], r"\(FLAGS_1\)\s+Flags:.*\bPIE\b", True),
    ("ELF type DYN", ["-h"], r"Type:\s+DYN\b", True),
    ("RELRO segment (-z relro)", ["-l"], r"^\s*GNU_RELRO\b", True),
    ("a fortified call (_FORTIFY_SOURCE)", ["--dyn-syms"], r"\b__\w+_chk\b", True),
    ("stack protector", ["--dyn-syms"], r"\b__stack_chk_fail\b", True),
    ("no .comment section", ["-S"], r"\s\.comment\s", False),
]


def readelf(options, binary):
    r = subprocess.run(["readelf", "-W"] + options + [binary], capture_output=True, text=True,
                       env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"})
    assert r.returncode == 0, "readelf %s: %s" % (" ".join(options), r.stderr)
    return r.stdout


def failures(binary, report=lambda what, ok: None):
    """The checks the binary fails, by name."""
    failed = []
    for what, options, pattern, wanted in CHECKS:
        ok = (re.search(pattern, readelf(options, binary), re.M) is not None) == wanted
        report(what, ok)
        if not ok:
            failed.append(what)
    return failed
