#!/usr/bin/env python3
"""Writes the program's icons: a white sine wave on a dark blue rounded square,
as a scalable SVG and as PNGs of the hicolor theme's sizes. One geometry feeds
both, so the pictures agree; the PNGs are drawn here, with the standard
library only, so the same script always writes the same bytes. The output is
committed under resources/icons/hicolor/.

    tools/make_icon.py [OUTPUT_DIR]
"""
import math
import os
import struct
import sys
import zlib

# The design grid: 64 units square, y downwards.
GRID = 64
CORNER = 8
BACKGROUND = (16, 24, 96)
STROKE = (255, 255, 255)
STROKE_WIDTH = 3.5
PNG_SIZES = (48, 64, 128, 256)
NAME = "kestravo"


def wave():
    """One and a half periods, as the points of a polyline fine enough that
    its corners stay below a tenth of a pixel at 256 px."""
    steps = 96
    points = []
    for step in range(steps + 1):
        x = 8 + 48 * step / steps
        y = 32 - 16 * math.sin(step / steps * 3 * math.pi)
        points.append((round(x, 3), round(y, 3)))
    return points


def svg():
    points = " ".join(f"{x:g},{y:g}" for x, y in wave())
    colour = "#{:02x}{:02x}{:02x}".format
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" viewBox="0 0 {GRID} {GRID}">\n'
        f'  <rect width="{GRID}" height="{GRID}" rx="{CORNER}" fill="{colour(*BACKGROUND)}"/>\n'
        f'  <polyline fill="none" stroke="{colour(*STROKE)}" stroke-width="{STROKE_WIDTH:g}" '
        f'stroke-linecap="round" stroke-linejoin="round"\n            points="{points}"/>\n'
        "</svg>\n"
    )


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def rounded_square_coverage(size):
    """Per pixel, how much of it the background covers: from the signed
    distance of the pixel's centre to the edge, one pixel of soft edge."""
    scale = size / GRID
    half = size / 2
    inner = half - CORNER * scale
    radius = CORNER * scale
    rows = []
    for py in range(size):
        qy = abs(py + 0.5 - half) - inner
        row = []
        for px in range(size):
            qx = abs(px + 0.5 - half) - inner
            outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
            row.append(clamp01(0.5 - outside))
        rows.append(row)
    return rows


def stroke_coverage(size):
    """Per pixel, how much of it the round-capped wave covers. Each segment
    only visits the pixels near it, which keeps 256 px quick."""
    scale = size / GRID
    reach = STROKE_WIDTH * scale / 2
    nearest = [[math.inf] * size for _ in range(size)]
    points = [(x * scale, y * scale) for x, y in wave()]
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        x0 = max(0, int(min(ax, bx) - reach - 1))
        x1 = min(size, int(max(ax, bx) + reach + 2))
        y0 = max(0, int(min(ay, by) - reach - 1))
        y1 = min(size, int(max(ay, by) + reach + 2))
        for py in range(y0, y1):
            cy = py + 0.5
            row = nearest[py]
            for px in range(x0, x1):
                cx = px + 0.5
                t = clamp01(((cx - ax) * dx + (cy - ay) * dy) / length2)
                d = math.hypot(cx - ax - t * dx, cy - ay - t * dy)
                if d < row[px]:
                    row[px] = d
    return [[clamp01(0.5 + reach - d) for d in row] for row in nearest]


def pixels(size):
    """RGBA rows, not premultiplied: the wave lies inside the square, so the
    square's coverage alone is the alpha."""
    square = rounded_square_coverage(size)
    stroke = stroke_coverage(size)
    rows = []
    for back_row, wave_row in zip(square, stroke):
        row = bytearray()
        for alpha, ink in zip(back_row, wave_row):
            row += bytes(round(b + (s - b) * ink) for b, s in zip(BACKGROUND, STROKE))
            row.append(round(255 * alpha))
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(size):
    raw = b"".join(b"\0" + row for row in pixels(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main(root):
    write(os.path.join(root, "scalable", "apps", NAME + ".svg"), svg().encode())
    for size in PNG_SIZES:
        write(os.path.join(root, f"{size}x{size}", "apps", NAME + ".png"), png(size))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/icons/hicolor")
