# SPDX-License-Identifier: MIT
"""qlevel.exe's PE file read back, not taken on trust from the build: a GUI
program (subsystem 2) with ASLR over the whole 64-bit space and data that
never executes, whose resources hold the icon group with the Linux icon's
two images pixel for pixel, the project's version (given by the build), and
a manifest that is per-monitor DPI aware, lists the supported systems and
makes UTF-8 the process code page.

Usage: qlevel_pe_test.py QLEVEL_EXE SOURCE_DIR VERSION"""

import os
import struct
import sys
import xml.etree.ElementTree as ET

from pe_file import RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_VERSION, PeFile, version_strings

SUBSYSTEM_GUI = 2
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT = 0x20, 0x40, 0x100
WINDOWS_10, WINDOWS_7 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"

failures = []


def check(ok, what):
    print("[%s] %s" % ("  OK  " if ok else "FAILED", what))
    if not ok:
        failures.append(what)


def icon_pixels(image):
    """ARGB pixels, top row first, of a 32-bit icon image with its AND mask."""
    _, size, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
    if bits != 32 or height != 2 * size:
        raise ValueError("icon image %dx%d at %d bits" % (size, height, bits))
    colour = image[40:40 + 4 * size * size]
    rows = [struct.unpack_from("<%dI" % size, colour, 4 * size * r) for r in range(size)]
    return size, [p for row in reversed(rows) for p in row]


def check_icons(pe, source):
    sys.path.insert(0, os.path.join(source, "data"))
    import make_icon
    groups = pe.resources.get(RT_GROUP_ICON, {})
    check(len(groups) == 1, "one icon group (got %d)" % len(groups))
    if not groups:
        return
    group = next(iter(groups.values()))
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check(reserved == 0 and kind == 1, "the group is an icon directory")
    sizes = []
    for i in range(count):
        width, height, _, _, planes, bits, length, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = pe.resources.get(RT_ICON, {}).get(ident)
        check(image is not None and len(image) == length, "icon %d (%dx%d) is in the file" % (ident, width, height))
        if image is None:
            continue
        size, pixels = icon_pixels(image)
        sizes.append(size)
        check(pixels == make_icon.raster(size), "the %dx%d icon has the Linux icon's pixels" % (size, size))
    check(sorted(sizes) == [16, 48], "the icon has the 16 and 48 pixel images (got %s)" % sizes)


def check_version(pe, version):
    blobs = list(pe.resources.get(RT_VERSION, {}).values())
    check(len(blobs) == 1, "one version resource")
    if not blobs:
        return
    blob = blobs[0]
    fixed = blob.find(struct.pack("<I", 0xFEEF04BD))
    check(fixed > 0, "the version resource has its fixed part")
    if fixed > 0:
        ms, ls = struct.unpack_from("<II", blob, fixed + 8)
        numbers = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        want = [int(n) for n in version.split(".")] + [0]
        check(numbers == want[:4], "fixed file version %s is %s" % (numbers, want[:4]))
    values = version_strings(blob)
    check(values.get("ProductName") == "qlevel", "ProductName qlevel (got %r)" % values.get("ProductName"))
    check(values.get("FileVersion") == version, "FileVersion %s (got %r)" % (version, values.get("FileVersion")))
    check("CompanyName" not in values, "no CompanyName")


def check_manifest(pe):
    manifests = pe.resources.get(RT_MANIFEST, {})
    check(list(manifests) == [1], "the process manifest (RT_MANIFEST 1; got %s)" % list(manifests))
    if 1 not in manifests:
        return
    root = ET.fromstring(manifests[1])
    texts = {el.tag.split("}")[1]: (el.text or "").strip() for el in root.iter() if "}" in el.tag}
    check("PerMonitorV2" in texts.get("dpiAwareness", ""), "per-monitor DPI aware (%r)" % texts.get("dpiAwareness"))
    check(texts.get("activeCodePage") == "UTF-8", "UTF-8 code page (%r)" % texts.get("activeCodePage"))
    supported = {el.get("Id") for el in root.iter() if el.tag.endswith("}supportedOS")}
    check({WINDOWS_10, WINDOWS_7} <= supported, "supports Windows 7 to 11 (%s)" % sorted(supported))


def main():
    exe, source, version = sys.argv[1:4]
    with open(exe, "rb") as f:
        pe = PeFile(f.read())
    check(pe.subsystem == SUBSYSTEM_GUI, "GUI subsystem (got %d)" % pe.subsystem)
    for flag, name in ((DYNAMIC_BASE, "dynamic base"), (HIGH_ENTROPY_VA, "high-entropy VA"),
                       (NX_COMPAT, "NX compatible")):
        check(pe.dll_characteristics & flag, name)
    check(".rsrc" in [s[0] for s in pe.sections], "a resource section")
    check_icons(pe, source)
    check_version(pe, version)
    check_manifest(pe)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
