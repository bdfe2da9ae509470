#!/usr/bin/env python3
"""Writes a C++ source defining a ByteArray constant that holds a file's bytes."""
import sys


def main():
    src, out, name = sys.argv[1], sys.argv[2], sys.argv[3]
    data = open(src, "rb").read()
    lines = []
    for i in range(0, len(data), 20):
        lines.append("    " + ",".join(str(b) for b in data[i:i + 20]) + ",")
    body = "\n".join(lines) if data else "    0,"
    count = max(len(data), 1)
    text = f"""// Generated from {src.split('/')[-1]}; do not edit.
#include "common/ByteArray.h"

namespace {{
struct {name}Block {{
    ByteArray header;
    unsigned char bytes[{count}];
}};
alignas(16) const {name}Block k{name} = {{{{1, {len(data)}u}}, {{
{body}
}}}};
}} // namespace

const ByteArray& {name} = k{name}.header;
"""
    with open(out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
