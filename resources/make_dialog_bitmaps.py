#!/usr/bin/env python3
"""Draws the dialogs' bitmaps and writes them as PNG files next to this script.

setup.png (400x200) sits over the upper part of the setup dialog; progress.png (400x276)
fills the whole progress dialog, with a plain band at the bottom under its controls.
tree_<id>.png (16x15 each, ids 102-112 without 107) are the scene-graph tree's icons.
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


WHITE = (255, 255, 255)


def icon_canvas():
    return [[WHITE] * 16 for _ in range(15)]


def rect(px, x0, y0, x1, y1, fill, edge=None):
    """Fills the box x0..x1, y0..y1 (inclusive), with an outline when `edge` is given."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            on_edge = x in (x0, x1) or y in (y0, y1)
            px[y][x] = edge if (edge and on_edge) else fill


def cube(px, front, top, side):
    """A small box seen from above and to the right."""
    rect(px, 2, 5, 10, 13, front, (0, 0, 0))
    for i in range(4):
        for x in range(3 + i, 12 + i):
            px[4 - i][x] = top
        for y in range(5 - i, 13 - i):
            px[y][11 + i] = side
    for i in range(4):
        px[4 - i][2 + i] = (0, 0, 0)
        px[4 - i][10 + i] = (0, 0, 0)
        px[12 - i][11 + i] = (0, 0, 0)
    for x in range(5, 15):
        px[1][x] = (0, 0, 0)
    for y in range(1, 10):
        px[y][14] = (0, 0, 0)


def tree_icons():
    """The tree's icons by resource id."""
    icons = {}
    # 102: the scene file, a page with a folded corner and a small node graph on it.
    px = icon_canvas()
    rect(px, 2, 0, 13, 14, WHITE, (0, 0, 0))
    for i in range(4):
        px[i][10 + i] = (0, 0, 0)
        for x in range(10, 10 + i):
            px[i][x] = (200, 200, 200)
    for x, y in ((7, 4), (4, 9), (10, 9)):
        rect(px, x - 1, y - 1, x + 1, y + 1, (200, 40, 40))
    for t in range(5):
        px[5 + t][6 - t // 2] = (90, 90, 90)
        px[5 + t][8 + t // 2] = (90, 90, 90)
    icons[102] = px
    # 103: a camera.
    px = icon_canvas()
    rect(px, 1, 5, 10, 12, (70, 70, 80), (0, 0, 0))
    for y in range(6, 12):
        for x in range(11, 11 + (y - 5) if y < 9 else 11 + (12 - y)):
            px[y][min(x, 15)] = (70, 70, 80)
    rect(px, 3, 2, 6, 4, (70, 70, 80), (0, 0, 0))
    icons[103] = px
    # 104: the base-class part of an object, a green box.
    px = icon_canvas()
    cube(px, (80, 170, 80), (150, 220, 150), (40, 120, 40))
    icons[104] = px
    # 105: a light, a yellow bulb.
    px = icon_canvas()
    for y in range(15):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 5.5) ** 2 <= 22:
                px[y][x] = (250, 220, 60)
    rect(px, 5, 11, 10, 14, (150, 150, 150), (0, 0, 0))
    icons[105] = px
    # 106: an object, a blue box.
    px = icon_canvas()
    cube(px, (70, 110, 210), (150, 180, 240), (40, 60, 150))
    icons[106] = px
    # 108: a mesh, a triangle.
    px = icon_canvas()
    for y in range(2, 14):
        half = (y - 2) * 7 // 12
        for x in range(7 - half, 9 + half):
            px[y][x] = (60, 160, 170) if y < 13 and x not in (7 - half, 8 + half) else (0, 0, 0)
    icons[108] = px
    # 109: a controller, a key on a curve.
    px = icon_canvas()
    for x in range(16):
        y = int(round(7 - 5 * math.sin(x / 15 * math.pi * 2)))
        px[y][x] = (150, 60, 170)
    rect(px, 6, 4, 9, 7, (230, 150, 40), (0, 0, 0))
    icons[109] = px
    # 110: a texture, a checker.
    px = icon_canvas()
    for y in range(1, 14):
        for x in range(1, 15):
            px[y][x] = (210, 90, 40) if ((x - 1) // 4 + (y - 1) // 4) % 2 else (250, 230, 200)
    icons[110] = px
    # 111: a text section, a yellow folder.
    px = icon_canvas()
    rect(px, 1, 3, 6, 5, (240, 200, 80), (120, 90, 20))
    rect(px, 1, 5, 14, 13, (250, 215, 100), (120, 90, 20))
    icons[111] = px
    # 112: a plain line, a bullet with text strokes.
    px = icon_canvas()
    rect(px, 2, 6, 4, 8, (60, 60, 60))
    for x in range(7, 15):
        px[7][x] = (120, 120, 120)
    icons[112] = px
    return icons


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

    for rid, px in tree_icons().items():
        write_png(os.path.join(here, "tree_%d.png" % rid), px)


if __name__ == "__main__":
    main()
