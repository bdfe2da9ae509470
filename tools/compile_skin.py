#!/usr/bin/env python3
"""Compiles a readable skin description into the binary ".VSK" skin.

Usage: compile_skin.py input.skin output.vsk

The description has one setting a line; '# ' starts a comment:
    color   NAME  #RRGGBB
    metric  NAME  INTEGER
    font    NAME  HEIGHT WEIGHT "FACE"
Every name below must be given exactly once.
"""
import re
import struct
import sys

# Order is the id order in the file (id = position + 1); it must match
# velmor/SkinFormat.h.
COLORS = [
    "caption.back", "caption.back.inactive", "caption.text", "caption.text.inactive",
    "frame", "frame.inactive", "client.back",
    "glyph", "glyph.inactive", "glyph.hover.back", "glyph.pressed.back",
    "close.hover.back", "close.pressed.back", "close.glyph.hot",
    "button.face", "button.face.hover", "button.face.pressed", "button.face.disabled",
    "button.border", "button.border.hover", "button.border.focus",
    "button.text", "button.text.disabled",
    "default.button.face", "default.button.text",
    "client.text", "default.button.face.hover",
]
METRICS = {
    # name: (low, high)
    "glyph.box.width": (12, 64),
    "glyph.size": (4, 24),
    "glyph.stroke": (1, 4),
    "frame.width": (0, 4),
    "icon.size": (0, 32),
    "caption.padding": (0, 32),
    "caption.text.gap": (0, 32),
    "button.radius": (0, 16),
    "button.border.width": (0, 4),
}
FONTS = ["caption", "button"]
VERSION = 1


class SkinError(Exception):
    pass


def parse(text):
    colors, metrics, fonts = {}, {}, {}
    for number, raw in enumerate(text.splitlines(), 1):
        # A comment is a '#' followed by a space or the line's end, so that
        # colours (#RRGGBB) survive.
        line = re.sub(r"(^|\s)#(\s.*)?$", "", raw).strip()
        if not line:
            continue
        where = f"line {number}"
        kind, _, rest = line.partition(" ")
        rest = rest.strip()
        if kind == "color":
            m = re.fullmatch(r"(\S+)\s+#([0-9A-Fa-f]{6})", rest)
            if not m or m.group(1) not in COLORS:
                raise SkinError(f"{where}: expected 'color NAME #RRGGBB' with a known name")
            name, hexrgb = m.group(1), m.group(2)
            if name in colors:
                raise SkinError(f"{where}: {name} given twice")
            r, g, b = int(hexrgb[0:2], 16), int(hexrgb[2:4], 16), int(hexrgb[4:6], 16)
            colors[name] = r | g << 8 | b << 16
        elif kind == "metric":
            m = re.fullmatch(r"(\S+)\s+(-?\d+)", rest)
            if not m or m.group(1) not in METRICS:
                raise SkinError(f"{where}: expected 'metric NAME INTEGER' with a known name")
            name, value = m.group(1), int(m.group(2))
            low, high = METRICS[name]
            if not low <= value <= high:
                raise SkinError(f"{where}: {name} must lie in {low}..{high}")
            if name in metrics:
                raise SkinError(f"{where}: {name} given twice")
            metrics[name] = value
        elif kind == "font":
            m = re.fullmatch(r'(\S+)\s+(-?\d+)\s+(\d+)\s+"([^"]*)"', rest)
            if not m or m.group(1) not in FONTS:
                raise SkinError(f'{where}: expected \'font NAME HEIGHT WEIGHT "FACE"\' with a known name')
            name = m.group(1)
            face = m.group(4).encode("gbk")
            if len(face) > 31:
                raise SkinError(f"{where}: face name longer than 31 bytes")
            if name in fonts:
                raise SkinError(f"{where}: {name} given twice")
            fonts[name] = (int(m.group(2)), int(m.group(3)), face)
        else:
            raise SkinError(f"{where}: unknown setting '{kind}'")
    for names, got, what in ((COLORS, colors, "color"), (list(METRICS), metrics, "metric"), (FONTS, fonts, "font")):
        missing = [n for n in names if n not in got]
        if missing:
            raise SkinError(f"missing {what}: {', '.join(missing)}")
    return colors, metrics, fonts


def build(colors, metrics, fonts):
    colr = struct.pack("<I", len(COLORS)) + b"".join(
        struct.pack("<II", i + 1, colors[n]) for i, n in enumerate(COLORS))
    metr = struct.pack("<I", len(METRICS)) + b"".join(
        struct.pack("<Ii", i + 1, metrics[n]) for i, n in enumerate(METRICS))
    font = struct.pack("<I", len(FONTS))
    for i, n in enumerate(FONTS):
        height, weight, face = fonts[n]
        font += struct.pack("<IiiI", i + 1, height, weight, len(face)) + face
    sections = [(b"COLR", colr), (b"METR", metr), (b"FONT", font)]
    offset = 16 + 12 * len(sections)
    table, body = b"", b""
    for tag, data in sections:
        table += tag + struct.pack("<II", offset + len(body), len(data))
        body += data
    total = offset + len(body)
    return b".VSK" + struct.pack("<HHII", VERSION, len(sections), total, 0) + table + body


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    try:
        data = build(*parse(text))
    except SkinError as e:
        sys.exit(f"{sys.argv[1]}: {e}")
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
