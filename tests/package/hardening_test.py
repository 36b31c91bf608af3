# SPDX-License-Identifier: MIT
"""The hardening a distribution builds with, read back from the linked
binary with readelf: what Debian's hardening check and lintian look for.

Each check is one readelf listing and a pattern that must (or must not)
appear in it: a flag the linker sets (BIND_NOW, PIE), a symbol the
compiler only imports when the option took effect (a fortified __*_chk
call for _FORTIFY_SOURCE, __stack_chk_fail for the stack protector), the
read-only relocations segment, and no .comment section (compiler version
strings nothing at run time reads).

Usage: hardening_test.py BINARY
"""

import re
import subprocess
import sys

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


def main():
    binary = sys.argv[1]
    failed = failures(binary, lambda what, ok: print("%s  %s" % ("ok  " if ok else "FAIL", what),
                                                     flush=True))
    if failed:
        print("FAILED: %s: %s" % (binary, ", ".join(failed)), flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
