# SPDX-License-Identifier: MIT
"""qlevel.exe under Wine answers the command line as the Linux binary does:
help, version and the theme list, and every kind of refusal, with the same
texts and exit statuses, byte for byte: the program puts standard output and
error in binary mode, so no carriage return comes before a line end.

The exe is a GUI program, so its text reaches a pipe through the handles it
is given, and a terminal only through the console it attaches to: a bad
option and --help are also run on a terminal (Wine's console on a
pseudo-terminal), started directly and through a console program that hands
it no handles or the console's own (console_parent.exe): their text must
appear there; with its output sent to NUL, nothing may. The console redraws the text with cursor moves, so only what
is not blank is compared.

Environment: QLEVEL (Linux binary), QLEVEL_EXE (the Windows one), WINE_ENV
(tests/win/wine_env.sh), WINE_STATE (its state directory) and
CONSOLE_PARENT (console_parent.exe)."""

import os
import pty
import re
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


def run_on_terminal(cmd):
    """Status and the text a terminal shows, escape sequences and blanks removed."""
    env = dict(os.environ)
    env.pop("MOTH_THEME", None)
    main_fd, child_fd = pty.openpty()
    p = subprocess.Popen(cmd, stdin=child_fd, stdout=child_fd, stderr=child_fd, env=env)
    os.close(child_fd)
    shown = b""
    while True:
        try:
            data = os.read(main_fd, 65536)
        except OSError:  # EIO: every writer has gone
            break
        if not data:
            break
        shown += data
    os.close(main_fd)
    status = p.wait(timeout=60)
    return status, re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", shown)


def terminal_failures(linux, wine):
    exe = os.environ["QLEVEL_EXE"]
    parent = os.environ["CONSOLE_PARENT"]
    # (how it starts, the command, whether its text shows on the terminal)
    starts = [("directly", [exe], True),
              ("from a console, no handles", [parent, "none", exe], True),
              ("from a console, its handles", [parent, "inherit", exe], True),
              ("from a console, output to NUL", [parent, "nul", exe], False)]
    failed = 0
    # A bad option's text is on standard error, the help on standard output.
    for args in (["--bogus"], ["--help"]):
        status, out, err = run([linux] + args)
        for how, start, shown in starts:
            want = (status, re.sub(rb"\s", b"", out + err) if shown else b"")
            got = run_on_terminal(["sh"] + wine + start + args)
            ok = got == want
            print("[%s] qlevel %s on a terminal, %s -> status %d" % ("  OK  " if ok else "FAILED", " ".join(args),
                                                                    how, got[0]))
            if not ok:
                failed += 1
                print("  linux:    %r" % (want,))
                print("  terminal: %r" % (got,))
    return failed


def main():
    linux = os.environ["QLEVEL"]
    windows = [os.environ["WINE_ENV"], "run", os.environ["WINE_STATE"], os.environ["QLEVEL_EXE"]]
    failed = terminal_failures(linux, windows[:3])
    for args in CASES:
        want = run([linux] + args)
        got = run(["sh"] + windows + args)
        ok = got == want
        print("[%s] qlevel %s -> status %d" % ("  OK  " if ok else "FAILED", " ".join(args), got[0]))
        if not ok:
            failed += 1
            print("  linux:   %r" % (want,))
            print("  windows: %r" % (got,))
    print("%d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
