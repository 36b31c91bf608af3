# SPDX-License-Identifier: MIT
"""The Windows release files as `make windows` builds them (backend/package/):
the same commit built twice, in two folders and seconds apart, gives the
same zip and installer byte for byte; the zip holds qlevel.exe, LICENSE.txt
and README.txt, stamped with the source date, the texts with CRLF line ends,
the exe stripped; the installer is a 64-bit program whose version resource
is the project's version.

The first build stays for the installer test (qlevel_installer_test.py).
Skips when makensis is not installed.

Environment: QLEVEL_SOURCE_DIR, QLEVEL_VERSION (the project's),
PACKAGE_DIR (where the two builds go)."""

import hashlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import harness  # noqa: E402
import pe_file  # noqa: E402

SOURCE = os.environ["QLEVEL_SOURCE_DIR"]
VERSION = os.environ["QLEVEL_VERSION"]
BASE = os.environ["PACKAGE_DIR"]
ZIP = "qlevel-%s-win64.zip" % VERSION
SETUP = "qlevel-%s-win64-setup.exe" % VERSION
MEMBERS = ["qlevel.exe", "LICENSE.txt", "README.txt"]
TEXTS = {"LICENSE.txt": "LICENSE", "README.txt": "README.md"}

failures = []


def check(ok, what):
    print("[%s] %s" % ("  OK  " if ok else "FAILED", what), flush=True)
    if not ok:
        failures.append(what)


def build(folder):
    """Builds as make windows does (without its package installation), from
    a fresh folder."""
    shutil.rmtree(folder, True)
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)  # the date must come from the source
    cmd = ["sh", os.path.join(SOURCE, "backend", "package", "build_release.sh"), SOURCE, folder]
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=900)
    if r.returncode != 0:
        harness.fail("%s: status %d\n%s%s" % (" ".join(cmd), r.returncode, r.stdout, r.stderr))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_same(one, two):
    for name in (ZIP, SETUP):
        a, b = os.path.join(one, name), os.path.join(two, name)
        print("%s  %s\n%s  %s" % (sha256(a), a, sha256(b), b))
        with open(a, "rb") as fa, open(b, "rb") as fb:
            check(fa.read() == fb.read(), "%s is the same in both builds" % name)


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def check_zip(path, epoch):
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        print("zip listing of %s:" % os.path.basename(path))
        for i in infos:
            print("  %8d  %04d-%02d-%02d %02d:%02d:%02d  %o  %s"
                  % ((i.file_size,) + i.date_time + (i.external_attr >> 16, i.filename)))
        check([i.filename for i in infos] == MEMBERS, "the zip holds %s" % MEMBERS)
        stamp = time.gmtime(epoch - epoch % 2)[:6]  # zip times have 2-second steps
        check(all(i.date_time == stamp for i in infos), "every member is stamped %s (the source date)" % (stamp,))
        for name, source in TEXTS.items():
            with open(os.path.join(SOURCE, source), "rb") as f:
                want = crlf(f.read())
            got = z.read(name) if name in z.namelist() else b""
            check(got == want and b"\n" not in got.replace(b"\r\n", b""),
                  "%s is %s with CRLF line ends, every line" % (name, source))
        exe = pe_file.PeFile(z.read("qlevel.exe")) if "qlevel.exe" in z.namelist() else None
    if exe:
        sections = [s[0] for s in exe.sections]
        check(not any(s.startswith((".debug", "/")) for s in sections), "qlevel.exe is stripped (%s)" % sections)


def check_setup(path):
    with open(path, "rb") as f:
        setup = pe_file.PeFile(f.read())  # PeFile refuses anything but PE32+
    blobs = list(setup.resources.get(pe_file.RT_VERSION, {}).values())
    values = pe_file.version_strings(blobs[0]) if blobs else {}
    check(values.get("ProductVersion") == VERSION and values.get("FileVersion") == VERSION,
          "the installer's version is %s (got %r, %r)" % (VERSION, values.get("ProductVersion"), values.get("FileVersion")))


def main():
    harness.require_tool("makensis")
    one, two = os.path.join(BASE, "one"), os.path.join(BASE, "two", "elsewhere")
    build(one)
    time.sleep(2)  # a later build: any time taken from the clock would differ
    build(two)
    check_same(one, two)
    epoch = int(subprocess.check_output(["sh", os.path.join(SOURCE, "cmake", "source_date_epoch.sh"), SOURCE],
                                        env={k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}))
    check_zip(os.path.join(one, ZIP), epoch)
    check_setup(os.path.join(one, SETUP))
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
