#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Compares two outputs of draw_cells (Xlib on Xvfb, the backend under Wine)
cell by cell against the tolerance table below, and fails naming every cell
with more differing pixels than its tolerance.

    compare_cells.py REFERENCE.ppm OTHER.ppm [--side-by-side OUT.png [CELL]]

A pixel differs when its colour differs at all. --side-by-side writes the
named cell (default: the one with the most differing pixels) enlarged, the
reference left, the other middle, the differing pixels right in magenta.
"""
import struct
import sys
import zlib

# Cell name -> (differing pixels allowed, why they may differ). Cells not
# named here must match exactly.
SHARP_MITER = "a sharp width-1 miter: X leaves out the pixel whose centre lies just inside its tip"
TOLERANCE = {
    "polyline_w1": (2, SHARP_MITER),
    "polyline_relative": (1, SHARP_MITER),
    "ellipse_arcs_w0": (5, "thin arcs of a non-circular ellipse: X picks another pixel at a "
                           "few of their ends"),
    "arcs_r1_w0": (4, "thin quarters of radius 1: X's zero-width arc adds the corner pixel"),
    "tiny_arcs_w0": (13, "thin sweeps of 1/64 to 1 degree off the axes: X's zero-width arc "
                         "picks a neighbouring pixel, or two"),
    "gx_and": (904, "functions other than copy, clear, noop, xor, invert and set copy"),
    "named_gray": (1024, 'the colour name "gray" is 0x808080 (X: 0xBEBEBE)'),
}


def read_ppm(path):
    """(width, height, rgb bytes, {cell: (x, y, w, h)}) of a draw_cells PPM."""
    with open(path, "rb") as f:
        data = f.read()
    cells = {}
    fields = []
    pos = 0
    while len(fields) < 4:
        end = data.index(b"\n", pos)
        line = data[pos:end].decode("ascii")
        pos = end + 1
        if line.startswith("#"):
            parts = line.split()
            if len(parts) == 7 and parts[1] == "cell":
                cells[parts[2]] = tuple(int(v) for v in parts[3:])
            continue
        fields += line.split()
    if fields[0] != "P6" or fields[3] != "255":
        raise ValueError(f"{path}: not a binary 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:pos + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: truncated pixel data")
    return width, height, pixels, cells


def pixel(image, x, y):
    width, _, pixels, _ = image
    i = (y * width + x) * 3
    return pixels[i:i + 3]


def differing(a, b, rect):
    x0, y0, w, h = rect
    return sum(pixel(a, x, y) != pixel(b, x, y)
               for y in range(y0, y0 + h) for x in range(x0, x0 + w))


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def side_by_side(path, a, b, rect, scale=8):
    x0, y0, w, h = rect
    gap = 2
    panels = []
    for y in range(y0, y0 + h):
        ra, rb, rd = [], [], []
        for x in range(x0, x0 + w):
            pa, pb = pixel(a, x, y), pixel(b, x, y)
            ra.append(pa)
            rb.append(pb)
            rd.append(b"\xff\x00\xff" if pa != pb else b"\xff\xff\xff")
        panels.append((ra, rb, rd))
    sep = [b"\x40\x40\x40"] * gap
    rows = []
    for ra, rb, rd in panels:
        row = []
        for p in ra + sep + rb + sep + rd:
            row += list(p) * scale
        rows += [row] * scale
    write_png(path, (3 * w + 2 * gap) * scale, h * scale, rows)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    ref, other = read_ppm(argv[1]), read_ppm(argv[2])
    if ref[:2] != other[:2] or ref[3] != other[3]:
        print("the two outputs have different sizes or cells", file=sys.stderr)
        return 1
    unknown = sorted(set(TOLERANCE) - set(ref[3]))
    if unknown:
        print("tolerances for cells that are not drawn: " + ", ".join(unknown), file=sys.stderr)
        return 1
    counts = {name: differing(ref, other, rect) for name, rect in ref[3].items()}
    failed = []
    print(f"{'cell':<20} {'differ':>6} {'allowed':>7}  reason")
    for name in ref[3]:
        allowed, reason = TOLERANCE.get(name, (0, ""))
        mark = "" if counts[name] <= allowed else "  OVER"
        print(f"{name:<20} {counts[name]:>6} {allowed:>7}  {reason}{mark}")
        if counts[name] > allowed:
            failed.append(name)
    print(f"total differing pixels: {sum(counts.values())}")
    if len(argv) >= 5 and argv[3] == "--side-by-side":
        cell = argv[5] if len(argv) >= 6 else max(counts, key=lambda n: counts[n])
        side_by_side(argv[4], ref, other, ref[3][cell])
        print(f"side by side of {cell}: {argv[4]}")
    for name in failed:
        print(f"FAILED: cell {name}: {counts[name]} pixels differ, "
              f"{TOLERANCE.get(name, (0,))[0]} allowed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
