#!/usr/bin/env python3
"""Draws the application icon and writes it as a Windows .ico with 13 images:
16, 24, 32 and 48 pixels square at 4, 8 and 32 bits per pixel, and 256 pixels
at 32 bits per pixel (stored as PNG). The artwork is procedural, so the file is
the same on every build: a blue rounded tile with a white USB receiver whose
link to the mouse is cut by a red stroke.

The desktop's icon theme takes the same artwork as one PNG per size.

Usage: make_icon.py OUTPUT.ico
       make_icon.py --png SIZE OUTPUT.png
"""
import os
import struct
import sys
import zlib

BLUE = (0, 90, 200)
WHITE = (255, 255, 255)
RED = (220, 30, 30)
SAMPLES = 4  # supersampling per axis, for smooth edges


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_segment(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2


def colour_at(u, v):
    """The artwork in unit coordinates (0..1, y downwards); None = transparent."""
    if near_segment(u, v, 0.18, 0.82, 0.82, 0.18, 0.11):
        return RED
    # receiver body and its USB plug
    if inside_rounded(u, v, 0.30, 0.42, 0.70, 0.78, 0.06) or inside_rounded(u, v, 0.38, 0.22, 0.62, 0.44, 0.02):
        return WHITE
    if inside_rounded(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return BLUE
    return None


def render(size):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += c[i]
            if covered:
                row.append(tuple(round(a / covered) for a in acc) + (round(255 * covered / SAMPLES ** 2),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE256 = CUBE + [(i * 6, i * 6, i * 6) for i in range(1, 41)]


def nearest(palette, rgb):
    return min(range(len(palette)), key=lambda i: sum((palette[i][k] - rgb[k]) ** 2 for k in range(3)))


def and_mask(rows, size):
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits
    return bytes(out)


def bmp_image(rows, size, bpp):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    if bpp == 32:
        pixels = bytearray()
        for row in reversed(rows):
            for r, g, b, a in row:
                pixels += bytes((b, g, r, a))
        return header + bytes(pixels) + and_mask(rows, size)
    palette = VGA16 if bpp == 4 else PALETTE256
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette) + bytes(4 * ((1 << bpp) - len(palette)))
    stride = ((size * bpp + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            index = nearest(palette, p[:3]) if p[3] >= 128 else 0
            if bpp == 8:
                line[x] = index
            else:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    return header + table + bytes(pixels) + and_mask(rows, size)


def png_image(rows, size):
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def main():
    if sys.argv[1] == '--png':
        size = int(sys.argv[2])
        write(sys.argv[3], png_image(render(size), size))
        return
    images = []
    for bpp in (4, 8, 32):
        for size in (16, 24, 32, 48):
            images.append((size, bpp, bmp_image(render(size), size, bpp)))
    images.append((256, 32, png_image(render(256), 256)))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data in images:
        colours = 16 if bpp == 4 else 0
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bpp, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, _, data in images)
    write(sys.argv[1], out)


if __name__ == '__main__':
    main()
