# SPDX-License-Identifier: MIT
"""The NSIS installer under Wine, as a user runs it silently (/S): to the
default folder, to a chosen one (/D=, with a space in its name), to a
folder that holds a file of the user's, and twice over itself. Each time
the installed files are the zip's (and uninstall.exe), the installed
qlevel.exe prints its version, the Start-menu shortcut names it, and the
Add/Remove Programs key has the version, publisher and uninstall strings;
then the key's QuietUninstallString, run as Windows would, removes every
file, folder and registry value the install added: drive C: and the
registry (HKLM\\Software, HKCU, the Session Manager) are compared before
and after.

One trace is NSIS's own: its uninstaller runs from a copy in %TEMP%
(~nsuN.tmp\\Un.exe), which it cannot delete while running, so it asks
Windows to delete it at the next boot (PendingFileRenameOperations). That
copy and that request are the only difference allowed, and every path the
copy added must be in the request.

The test has a Wine prefix and Xvfb of its own, so that no other Wine test
writes to drive C: or the registry between the two snapshots.

Environment: WINE_ENV (tests/win/wine_env.sh), PACKAGE_DIR (the package
test's builds), QLEVEL_VERSION. Skips when makensis is not installed."""

import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import harness  # noqa: E402

VERSION = os.environ["QLEVEL_VERSION"]
BUILD = os.path.join(os.environ["PACKAGE_DIR"], "one")
SETUP = os.path.join(BUILD, "qlevel-%s-win64-setup.exe" % VERSION)
ZIP = os.path.join(BUILD, "qlevel-%s-win64.zip" % VERSION)
STATE = os.path.join(os.environ["PACKAGE_DIR"], "wine")
PREFIX = os.path.join(STATE, "prefix")
DRIVE_C = os.path.join(PREFIX, "drive_c")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\qlevel"
SHORTCUT = "ProgramData/Microsoft/Windows/Start Menu/Programs/qlevel.lnk"
SNAPSHOT_KEYS = [r"HKLM\Software", "HKCU", r"HKLM\System\CurrentControlSet\Control\Session Manager"]
PENDING = "PendingFileRenameOperations"
# Wine writes the host's network cards here about 30 s after boot, whenever
# that falls in the test.
WINE_OWN_KEY = re.compile(r"\\Windows NT\\CurrentVersion\\NetworkCards(\\|$)")

# (what, the /D= folder or None for the default, the folder as Wine sees it,
#  a file of the user's in it, how many times it is installed before the uninstall)
CASES = [
    ("default folder", None, "Program Files/qlevel", None, 1),
    ("chosen folder with a space", r"C:\Tools\qlevel test", "Tools/qlevel test", None, 1),
    ("folder holding a file of the user's", r"C:\Tools\mine", "Tools/mine", "notes.txt", 1),
    ("installed twice, into a folder in a new one", r"C:\Twice\qlevel", "Twice/qlevel", None, 2),
]

failures = []


def check(ok, what):
    print("[%s] %s" % ("  OK  " if ok else "FAILED", what), flush=True)
    if not ok:
        failures.append(what)


def wine(*args, timeout=120):
    r = subprocess.run(["sh", os.environ["WINE_ENV"], "run", STATE] + list(args),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def windows_path(relative):
    return "C:\\" + relative.replace("/", "\\")


def files():
    """Every path below drive C:, relative to it."""
    found = set()
    for root, dirs, names in os.walk(DRIVE_C):
        for name in dirs + names:
            found.add(os.path.relpath(os.path.join(root, name), DRIVE_C))
    return found


def parse_reg(text):
    """A .reg export as {key: {value name: data}}, continuation lines joined."""
    text = re.sub(r"\\\r?\n\s*", "", text)
    keys, key = {}, None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            key = keys.setdefault(line[1:-1], {})
        elif key is not None and "=" in line:
            name, data = line.split("=", 1)
            key[name] = data
    return keys


def registry():
    keys = {}
    out = os.path.join(STATE, "snapshot.reg")
    for root in SNAPSHOT_KEYS:
        status, _, err = wine("reg", "export", root, "Z:" + out.replace("/", "\\"), "/y")
        if status != 0:
            harness.fail("reg export %s: status %d %s" % (root, status, err))
        with open(out, "rb") as f:
            keys.update(parse_reg(f.read().decode("utf-16")))
    return keys


def registry_changes(before, after):
    """(key, value name or None for the key itself, data before, data after) for each change."""
    changes = []
    for key in sorted(set(before) | set(after)):
        if WINE_OWN_KEY.search(key):
            continue
        if (key in before) != (key in after):
            changes.append((key, None, key in before, key in after))
            continue
        for name in sorted(set(before[key]) | set(after[key])):
            if before[key].get(name) != after[key].get(name):
                changes.append((key, name, before[key].get(name), after[key].get(name)))
    return changes


def multi_sz(data):
    """The strings of a REG_MULTI_SZ value as .reg writes it, hex(7):..."""
    raw = bytes(int(b, 16) for b in data.split(":", 1)[1].split(",") if b)
    return [s for s in raw.decode("utf-16-le").split("\0") if s]


def query(key):
    status, out, _ = wine("reg", "query", key)
    values = {}
    for line in out.splitlines():
        m = re.match(r"\s+(\S+)\s+REG_\w+\s+(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2)
    return status, values


def uninstaller_running():
    """Whether a process of this prefix runs NSIS's uninstaller copy (~nsuN.tmp)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if ("WINEPREFIX=" + PREFIX).encode() in env and b"~nsu" in cmdline:
            return True
    return False


def wait_for_uninstall(folder):
    """The uninstall.exe started returns at once, its copy does the work."""
    deadline = time.monotonic() + 60
    while uninstaller_running():
        if time.monotonic() > deadline:
            harness.fail("the uninstaller of %s did not finish in 60 s" % folder)
        time.sleep(0.3)


def read(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def check_installed(folder, members):
    where = os.path.join(DRIVE_C, folder)
    for name, data in members.items():
        check(read(os.path.join(where, name)) == data, "%s installed, the zip's bytes" % name)
    check(os.path.isfile(os.path.join(where, "uninstall.exe")), "uninstall.exe installed")
    exe = windows_path(folder + "/qlevel.exe")
    status, out, err = wine(exe, "--version")
    check((status, out) == (0, "qlevel %s\n" % VERSION), "%s --version: %d %r %r" % (exe, status, out, err))
    target = read(os.path.join(DRIVE_C, SHORTCUT)) or b""
    check(exe.encode() in target or exe.encode("utf-16-le") in target,
          "the Start-menu shortcut %s names %s" % (SHORTCUT, exe))


def check_uninstall_key(folder):
    status, values = query(UNINSTALL_KEY)
    uninstaller = '"%s"' % windows_path(folder + "/uninstall.exe")
    want = {"DisplayName": "qlevel", "DisplayVersion": VERSION, "Publisher": "the qlevel authors",
            "UninstallString": uninstaller, "QuietUninstallString": uninstaller + " /S",
            "InstallLocation": windows_path(folder)}
    got = {name: values.get(name) for name in want}
    check(status == 0 and got == want, "Add/Remove Programs entry %s" % got)
    return values.get("QuietUninstallString", "")


def check_traces(files_before, reg_before):
    added, removed = files() - files_before, files_before - files()
    check(not removed, "nothing that was there before is gone: %s" % sorted(removed))
    nsis_copy = {p for p in added if re.match(r"users/[^/]+/Temp/~nsu\d*\.tmp(/Un\.exe)?$", p)}
    check(added == nsis_copy, "no file or folder left but NSIS's uninstaller copy: %s" % sorted(added - nsis_copy))
    changes = registry_changes(reg_before, registry())
    pending = [c for c in changes if c[1] == '"%s"' % PENDING]
    check(changes == pending, "no registry change left but %s: %s" % (PENDING, [c for c in changes if c not in pending]))
    scheduled = set()
    for _, _, _, data in pending:
        for path in multi_sz(data or "hex(7):"):
            scheduled.add(path.replace("\\??\\C:\\", "").replace("\\", "/").lower())
    check({p.lower() for p in nsis_copy} <= scheduled,
          "Windows deletes the uninstaller copy at the next boot (%s)" % sorted(scheduled))


def run_case(what, chosen, folder, user_file, installs, members):
    print("--- %s" % what, flush=True)
    if user_file:
        os.makedirs(os.path.join(DRIVE_C, folder), exist_ok=True)
        with open(os.path.join(DRIVE_C, folder, user_file), "w") as f:
            f.write("mine\n")
    files_before, reg_before = files(), registry()
    for _ in range(installs):
        # /D= takes the rest of the command line, unquoted even with spaces:
        # given as words, wine joins them with a space and quotes none.
        status, out, err = wine(SETUP, "/S", *(("/D=" + chosen).split(" ") if chosen else []))
        check(status == 0, "the silent install ends with status 0 (%d %s%s)" % (status, out, err))
    check_installed(folder, members)
    quiet = check_uninstall_key(folder)
    m = re.match(r'"([^"]+)"\s+(.*)$', quiet)
    if not m:
        harness.fail("no QuietUninstallString to run: %r" % quiet)
    status, out, err = wine(m.group(1), *m.group(2).split())
    check(status == 0, "the silent uninstall ends with status 0 (%d %s%s)" % (status, out, err))
    wait_for_uninstall(folder)
    check_traces(files_before, reg_before)
    if user_file:
        check(os.path.isfile(os.path.join(DRIVE_C, folder, user_file)), "the user's %s stays" % user_file)


def main():
    harness.require_tool("makensis")
    with zipfile.ZipFile(ZIP) as z:
        members = {name: z.read(name) for name in z.namelist()}
    r = subprocess.run(["sh", os.environ["WINE_ENV"], "start", STATE], capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        harness.fail("wine_env start: %s%s" % (r.stdout, r.stderr))
    try:
        for case in CASES:
            run_case(*case, members)
    finally:
        subprocess.run(["sh", os.environ["WINE_ENV"], "stop", STATE], timeout=120)
        shutil.rmtree(STATE, True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
