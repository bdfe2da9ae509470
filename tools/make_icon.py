#!/usr/bin/env python3
"""Draws the program icon (a light grey flatbed scanner, its lid raised over a
red glowing plate) and writes it as an .ico with eight images:
16x16 8/32 bpp, 32x32 8/32 bpp, 48x48 4/8/32 bpp, 256x256 32 bpp stored as PNG.

Shapes are vector polygons in a unit square, rasterised anew for every size
with analytic horizontal coverage over vertical sub-rows, so every size is crisp
and the output is byte-for-byte reproducible."""
import math
import struct
import sys
import zlib


def rounded_rect(x0, y0, x1, y1, r, steps=6):
    pts = []
    corners = [(x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)]
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


# Painter's order: (polygon in unit coordinates, RGB).
OUTLINE = (112, 118, 128)
SHAPES = [
    # Raised lid: a slab leaning back from the hinge, light grey inside.
    ([(0.13, 0.50), (0.87, 0.50), (0.93, 0.08), (0.07, 0.08)], OUTLINE),
    ([(0.165, 0.47), (0.835, 0.47), (0.885, 0.115), (0.115, 0.115)], (232, 235, 239)),
    ([(0.22, 0.43), (0.78, 0.43), (0.815, 0.17), (0.185, 0.17)], (214, 218, 224)),
    # The plate under the lid, glowing red.
    ([(0.06, 0.60), (0.94, 0.60), (0.87, 0.47), (0.13, 0.47)], OUTLINE),
    ([(0.10, 0.585), (0.90, 0.585), (0.845, 0.50), (0.155, 0.50)], (214, 40, 40)),
    ([(0.20, 0.575), (0.80, 0.575), (0.77, 0.525), (0.23, 0.525)], (246, 96, 86)),
    # The body.
    (rounded_rect(0.03, 0.57, 0.97, 0.92, 0.07), OUTLINE),
    (rounded_rect(0.06, 0.60, 0.94, 0.89, 0.05), (218, 221, 226)),
    (rounded_rect(0.06, 0.76, 0.94, 0.89, 0.05), (196, 200, 207)),
    # Power light.
    (rounded_rect(0.76, 0.66, 0.86, 0.71, 0.02), (60, 170, 90)),
]

SUBROWS = 8


def coverage_row(poly, size, py):
    """Coverage (0..1) of each pixel in row py by polygon poly (even-odd)."""
    cov = [0.0] * size
    pts = [(x * size, y * size) for x, y in poly]
    n = len(pts)
    for s in range(SUBROWS):
        y = py + (s + 0.5) / SUBROWS
        xs = []
        for i in range(n):
            x0, y0 = pts[i]
            x1, y1 = pts[(i + 1) % n]
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[0::2], xs[1::2]):
            a = max(a, 0.0)
            b = min(b, float(size))
            if b <= a:
                continue
            ia, ib = int(a), int(b)
            if ia == ib:
                cov[ia] += (b - a) / SUBROWS
                continue
            cov[ia] += (ia + 1 - a) / SUBROWS
            for i in range(ia + 1, min(ib, size)):
                cov[i] += 1.0 / SUBROWS
            if ib < size:
                cov[ib] += (b - ib) / SUBROWS
    return cov


def render(size):
    """Straight-alpha RGBA rows, top row first."""
    rows = []
    for py in range(size):
        r = [0.0] * size
        g = [0.0] * size
        b = [0.0] * size
        a = [0.0] * size
        for poly, (cr, cg, cb) in SHAPES:
            cov = coverage_row(poly, size, py)
            for i, c in enumerate(cov):
                if c <= 0:
                    continue
                c = min(c, 1.0)
                # Premultiplied "over".
                r[i] = cr * c + r[i] * (1 - c)
                g[i] = cg * c + g[i] * (1 - c)
                b[i] = cb * c + b[i] * (1 - c)
                a[i] = c + a[i] * (1 - c)
        row = []
        for i in range(size):
            if a[i] <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r[i] / a[i]), round(g[i] / a[i]), round(b[i] / a[i]), round(a[i] * 255)))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def palette256():
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(v, v, v) for v in range(8, 256, 16)][:40]
    while len(pal) < 256:
        pal.append((0, 0, 0))
    return pal


def nearest(pal, c):
    return min(range(len(pal)), key=lambda i: (pal[i][0] - c[0]) ** 2 + (pal[i][1] - c[1]) ** 2 + (pal[i][2] - c[2]) ** 2)


def and_mask(rows):
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for i, px in enumerate(row):
            if px[3] < 128:
                bits[i // 8] |= 0x80 >> (i % 8)
        out += bytes(bits)
    return out


def dib(rows, bpp):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    if bpp == 32:
        pixels = b"".join(bytes((px[2], px[1], px[0], px[3])) for row in reversed(rows) for px in row)
        return header + pixels + and_mask(rows)
    pal = VGA16 if bpp == 4 else palette256()
    cache = {}
    table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in pal)
    stride = ((size * bpp + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for i, px in enumerate(row):
            key = px[:3]
            if px[3] < 128:
                idx = 0
            else:
                if key not in cache:
                    cache[key] = nearest(pal, key)
                idx = cache[key]
            if bpp == 8:
                line[i] = idx
            else:
                line[i // 2] |= idx << (4 if i % 2 == 0 else 0)
        pixels += bytes(line)
    return header + table + pixels + and_mask(rows)


def main():
    out = sys.argv[1]
    images = [(16, 8), (16, 32), (32, 8), (32, 32), (48, 4), (48, 8), (48, 32), (256, 32)]
    rendered = {}
    blobs = []
    for size, bpp in images:
        if size not in rendered:
            rendered[size] = render(size)
        blobs.append(png(rendered[size]) if size == 256 else dib(rendered[size], bpp))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for (size, bpp), blob in zip(images, blobs):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bpp == 4 else 0, 0, 1, bpp,
                                 len(blob), offset)
        offset += len(blob)
    with open(out, "wb") as f:
        f.write(directory + b"".join(blobs))
    if len(sys.argv) > 2:  # a PNG preview of the largest image
        with open(sys.argv[2], "wb") as f:
            f.write(png(rendered[256]))


if __name__ == "__main__":
    main()
