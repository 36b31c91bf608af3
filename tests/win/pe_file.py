# SPDX-License-Identifier: MIT
"""A reader of PE32+ files for the Windows tests: the headers the checks look
at (subsystem, DLL characteristics, sections) and the resource tree by type
and id, with the StringFileInfo values of a version resource."""

import re
import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PeFile:
    """The headers of a PE32+ file and its resource tree, {type: {id: bytes}}."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        opt = pe + 24
        magic, = struct.unpack_from("<H", data, opt)
        if magic != 0x20B:
            raise ValueError("not PE32+ (magic 0x%x)" % magic)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, opt + 112 + 2 * 8)
        self.sections = []
        for i in range(sections):
            at = opt + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode()
            vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, rva, max(vsize, raw_size), raw))
        self.resources = self.read_resources() if self.resource_rva else {}

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA 0x%x in no section" % rva)

    def directory(self, at):
        """(id, offset of the entry's target, is_subdirectory) for each entry."""
        base = self.offset(self.resource_rva)
        named, ids = struct.unpack_from("<12xHH", self.data, base + at)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
            yield ident, target & 0x7FFFFFFF, bool(target & 0x80000000)

    def read_resources(self):
        base = self.offset(self.resource_rva)
        tree = {}
        for kind, kind_at, _ in self.directory(0):
            for ident, ident_at, _ in self.directory(kind_at):
                for _, leaf, _ in self.directory(ident_at):  # one language each
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    tree.setdefault(kind, {})[ident] = self.data[start:start + size]
        return tree


def version_strings(blob):
    """The StringFileInfo values of a VS_VERSIONINFO block, by name."""
    text = blob.decode("utf-16-le", "replace")
    values = {}
    for name in re.findall(r"[A-Za-z]+(?=\0)", text):
        at = text.find(name + "\0")
        rest = text[at + len(name) + 1:].lstrip("\0")
        values.setdefault(name, rest.split("\0", 1)[0])
    return values
