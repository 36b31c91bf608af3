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

import sys

from hardening import failures


def main():
    binary = sys.argv[1]
    failed = failures(binary, lambda what, ok: print("%s  %s" % ("ok  " if ok else "FAIL", what),
                                                     flush=True))
    if failed:
        print("FAILED: %s: %s" % (binary, ", ".join(failed)), flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main()
