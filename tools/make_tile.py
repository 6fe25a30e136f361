#!/usr/bin/env python3
"""Writes the about dialog's background: a 96 x 96, 24-bit, dark blue marbled
tile that repeats without seams. Standard library only; the output is
committed as resources/about_tile.bmp.

    tools/make_tile.py [OUTPUT]
"""
import math
import random
import struct
import sys

SIZE = 96


def lattice(period, seed):
    """A period x period grid of random values; wrapping it keeps the tile seamless."""
    rng = random.Random(seed)
    return [[rng.random() for _ in range(period)] for _ in range(period)]


def smooth_noise(grid, period, x, y):
    """Value noise on the wrapped grid, interpolated with a smooth step."""
    cell = SIZE / period
    gx, gy = x / cell, y / cell
    x0, y0 = int(gx) % period, int(gy) % period
    x1, y1 = (x0 + 1) % period, (y0 + 1) % period
    fx, fy = gx - int(gx), gy - int(gy)
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    top = grid[y0][x0] * (1 - sx) + grid[y0][x1] * sx
    bottom = grid[y1][x0] * (1 - sx) + grid[y1][x1] * sx
    return top * (1 - sy) + bottom * sy


def turbulence(octaves, x, y):
    total, weight = 0.0, 1.0
    for period, grid in octaves:
        total += weight * abs(smooth_noise(grid, period, x, y) - 0.5) * 2
        weight /= 2
    return total


def pixels():
    octaves = [(period, lattice(period, seed)) for seed, period in enumerate((3, 6, 12, 24))]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Veins run diagonally; the phase advances by whole turns across
            # the tile in both directions, so the edges meet.
            phase = 2 * math.pi * (x + y) / SIZE * 2 + 6.0 * turbulence(octaves, x, y)
            vein = (1 + math.sin(phase)) / 2
            vein = vein ** 4
            r = int(8 + 40 * vein)
            g = int(16 + 56 * vein)
            b = int(64 + 120 * vein)
            row.append((r, g, b))
        rows.append(row)
    return rows


def write_bmp(path, rows):
    height, width = len(rows), len(rows[0])
    stride = (width * 3 + 3) & ~3
    image = bytearray()
    for row in reversed(rows):  # bottom-up, as the format has it
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        image += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(image), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + image)


if __name__ == "__main__":
    write_bmp(sys.argv[1] if len(sys.argv) > 1 else "resources/about_tile.bmp", pixels())
