#!/usr/bin/env python3
"""Draws the launcher's two dialog bitmaps and writes them as PNG files next to this script.

setup.png (400x200) sits over the upper part of the setup dialog; progress.png (400x276)
fills the whole progress dialog, with a plain band at the bottom under its controls.
Only the standard library is used; run it again after changing the drawing.
"""
import math
import os
import struct
import zlib

FACE = (0xD4, 0xD0, 0xC8)

# 5x7 block letters for the title.
GLYPHS = {
    "D": ["1110", "1001", "1001", "1001", "1001", "1001", "1110"],
    "E": ["1111", "1000", "1000", "1110", "1000", "1000", "1111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["0110", "1001", "1001", "1001", "1001", "1001", "0110"],
}


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def scene(w, h, horizon):
    px = [[(0, 0, 0)] * w for _ in range(h)]
    top, mid, floor_far, floor_near = (12, 8, 40), (120, 30, 90), (40, 10, 60), (8, 2, 20)
    sun_x, sun_y, sun_r = w / 2, horizon - 6, 58
    for y in range(h):
        for x in range(w):
            if y < horizon:
                c = lerp(top, mid, (y / horizon) ** 1.6)
                d = math.hypot(x - sun_x, y - sun_y)
                if d < sun_r:
                    # Sun with horizontal cuts in its lower half.
                    t = (y - (sun_y - sun_r)) / (2 * sun_r)
                    band = y > sun_y - 10 and int((sun_y - y) / 5) % 2 == 0
                    if not band:
                        c = lerp((255, 220, 90), (255, 60, 110), t)
                elif d < sun_r + 14:
                    glow = 1 - (d - sun_r) / 14
                    c = lerp(c, (255, 120, 120), 0.35 * glow)
            else:
                t = (y - horizon) / max(1, h - horizon)
                c = lerp(floor_far, floor_near, t)
                # Perspective grid: lines converge to the vanishing point.
                depth = 1.0 / max(1e-3, (y - horizon + 1) / (h - horizon))
                on_row = (depth * 4) % 1.0 < 0.08 * (1 + t * 3)
                u = (x - w / 2) * depth / w * 10
                on_col = abs(u - round(u)) < 0.04 * depth
                if on_row or on_col:
                    c = lerp(c, (255, 70, 200), max(0.25, 1 - (depth - 1) / 12))
            px[y][x] = c
    return px


def title(px, text, x0, y0, scale, colour):
    x = x0
    for ch in text:
        rows = GLYPHS[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for yy in range(scale):
                        for xx in range(scale):
                            py, pxx = y0 + gy * scale + yy, x + gx * scale + xx
                            px[py + 2][pxx + 2] = (20, 0, 30)  # shadow
                    for yy in range(scale):
                        for xx in range(scale):
                            px[y0 + gy * scale + yy][x + gx * scale + xx] = colour
        x += (len(rows[0]) + 1) * scale


def text_width(text, scale):
    return sum((len(GLYPHS[ch][0]) + 1) * scale for ch in text) - scale


def write_png(path, px):
    h, w = len(px), len(px[0])
    raw = bytearray()
    for row in px:
        raw.append(1)  # "sub" filter: smooth pictures compress well
        prev = (0, 0, 0)
        for c in row:
            raw.extend(((c[0] - prev[0]) & 255, (c[1] - prev[1]) & 255, (c[2] - prev[2]) & 255))
            prev = c

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    setup = scene(400, 200, 130)
    title(setup, "DEMO", (400 - text_width("DEMO", 6)) // 2, 20, 6, (240, 250, 255))
    write_png(os.path.join(here, "setup.png"), setup)

    progress = scene(400, 236, 150)
    title(progress, "DEMO", (400 - text_width("DEMO", 7)) // 2, 26, 7, (240, 250, 255))
    progress.append([(0x80, 0x80, 0x80)] * 400)
    progress.extend([list([FACE] * 400) for _ in range(39)])
    write_png(os.path.join(here, "progress.png"), progress)


if __name__ == "__main__":
    main()
