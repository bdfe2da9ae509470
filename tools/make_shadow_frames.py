#!/usr/bin/env python3
"""Writes the two built-in shadow frames as 100 x 100 RGBA PNG files.

Usage: make_shadow_frames.py OUT5.png OUT10.png

Every drawn pixel is black; only alpha varies. Along the middle of each edge
the alpha follows the profile below (outer pixel first). Towards the corners
the alpha falls off with the distance from a rounded inner corner, so the
outermost corner pixel is fully transparent. The output depends only on this
file: no timestamps, fixed zlib level.
"""
import math
import struct
import sys
import zlib

SIZE = 100

# Alpha along the middle of an edge, outermost pixel first.
PROFILE5 = [15, 31, 53, 79, 111]
PROFILE10 = [11, 19, 28, 40, 53, 68, 85, 105, 122, 137]
# The deep frame's innermost ring is a little lighter on the right and bottom.
PROFILE10_FAR = PROFILE10[:-1] + [124]


def frame_pixels(near, far):
    """Returns SIZE rows of SIZE alpha values."""
    depth = len(near)
    # Corner arcs are centred `depth` pixels in from each corner; a pixel's
    # ring index is how far it lies outside that arc (or outside the straight
    # edge, away from the corners).
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Distance (in whole rings) from the outer edge on each axis.
            dx_near, dx_far = x, SIZE - 1 - x
            dy_near, dy_far = y, SIZE - 1 - y
            in_x = min(dx_near, dx_far)
            in_y = min(dy_near, dy_far)
            if in_x >= depth and in_y >= depth:
                row.append(0)
                continue
            profile_x = far if dx_far < dx_near else near
            profile_y = far if dy_far < dy_near else near
            if in_x < depth and in_y < depth:
                # Corner square: measure from the arc centre at (depth, depth).
                cx = depth - in_x - 0.5
                cy = depth - in_y - 0.5
                outside = math.hypot(cx, cy)
                ring = depth - outside
                if ring < 0:
                    row.append(0)
                    continue
                index = min(depth - 1, int(ring))
                profile = profile_x if in_x <= in_y else profile_y
                # Fade a little more towards the corner diagonal.
                row.append(int(profile[index] * 0.85))
                continue
            if in_x < depth:
                ring, profile, along = in_x, profile_x, in_y
            else:
                ring, profile, along = in_y, profile_y, in_x
            # Full strength from 2 x depth in; eases off nearer the corner.
            ease = min(1.0, 0.85 + 0.15 * (along - depth) / depth) if along < 2 * depth else 1.0
            row.append(int(profile[ring] * ease))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, alphas):
    raw = bytearray()
    for row in alphas:
        raw.append(0)  # filter: none
        for a in row:
            raw += bytes((0, 0, 0, a))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # RGBA 8-bit, no interlace
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_png(sys.argv[1], frame_pixels(PROFILE5, PROFILE5))
    write_png(sys.argv[2], frame_pixels(PROFILE10, PROFILE10_FAR))


if __name__ == "__main__":
    main()
