#!/usr/bin/env python3
"""Writes the program's icon: a 64 x 64 PNG, a white sine wave on dark blue.
Standard library only; the output is committed as resources/kestravo.png.

    tools/make_icon.py [OUTPUT]
"""
import math
import struct
import sys
import zlib

SIZE = 64


def pixels():
    rows = [[(16, 24, 96, 255)] * SIZE for _ in range(SIZE)]
    # A rounded frame: the corners stay transparent.
    for y in range(SIZE):
        for x in range(SIZE):
            dx = max(0, abs(x - 31.5) - 24)
            dy = max(0, abs(y - 31.5) - 24)
            if dx * dx + dy * dy > 64:
                rows[y][x] = (0, 0, 0, 0)
    # One and a half periods of the wave, a thick white stroke.
    for step in range(SIZE * 8):
        x = 8 + step * 48 / (SIZE * 8)
        y = 32 - 16 * math.sin((x - 8) / 48 * 3 * math.pi)
        for oy in (-1, 0, 1):
            for ox in (-1, 0, 1):
                px, py = int(x) + ox, int(y) + oy
                if 0 <= px < SIZE and 0 <= py < SIZE:
                    rows[py][px] = (255, 255, 255, 255)
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, rows):
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


if __name__ == "__main__":
    write_png(sys.argv[1] if len(sys.argv) > 1 else "resources/kestravo.png", pixels())
