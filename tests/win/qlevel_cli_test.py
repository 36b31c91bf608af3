# SPDX-License-Identifier: MIT
"""qlevel.exe under Wine answers the command line as the Linux binary does:
help, version and the theme list, and every kind of refusal, with the same
texts and exit statuses, byte for byte: the program puts standard output and
error in binary mode, so no carriage return comes before a line end.

Environment: QLEVEL (Linux binary), QLEVEL_EXE (the Windows one), WINE_ENV
(tests/win/wine_env.sh) and WINE_STATE (its state directory)."""

import os
import subprocess
import sys

CASES = [
    ["--help"],
    ["--version"],
    ["--theme"],
    ["--bogus"],
    ["--geometry", "10x10"],
    ["--geometry=800x600px"],
    ["--geometry"],
    ["--interval", "0"],
    ["--render-mode", "fast"],
    ["--theme", "no-such-theme"],
]


def run(cmd):
    env = dict(os.environ)
    env.pop("MOTH_THEME", None)
    p = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60, env=env)
    return p.returncode, p.stdout, p.stderr


def main():
    linux = os.environ["QLEVEL"]
    windows = [os.environ["WINE_ENV"], "run", os.environ["WINE_STATE"], os.environ["QLEVEL_EXE"]]
    failed = 0
    for args in CASES:
        want = run([linux] + args)
        got = run(["sh"] + windows + args)
        ok = got == want
        print("[%s] qlevel %s -> status %d" % ("  OK  " if ok else "FAILED", " ".join(args), got[0]))
        if not ok:
            failed += 1
            print("  linux:   %r" % (want,))
            print("  windows: %r" % (got,))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
