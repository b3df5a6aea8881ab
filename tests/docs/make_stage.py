#!/usr/bin/env python3
"""Writes stage.png, the 320x200 indexed picture behind the docs pictures: a sky in bands, a
sun, hills, a dark sign where the text runs, a lamp post in front of it (entries 100..102, the
mask colours), a rainbow strip in entries 32..63 for cycling, and a checkered floor whose tiles
show the direction of a wipe. Entries 217..255 are the text colours, pale yellow to red.
Run from anywhere; it writes next to itself, or to the file given as its argument."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts"))
import png_tools  # noqa: E402

W, H = 320, 200
palette = [(0, 0, 0)] * 256


def ramp(first, last, a, b):
    n = last - first
    for i in range(n + 1):
        palette[first + i] = tuple(round(a[k] + (b[k] - a[k]) * i / max(n, 1)) for k in range(3))


ramp(1, 16, (0, 0, 48), (112, 40, 120))  # sky, top to horizon
palette[17] = (252, 224, 88)  # sun
palette[18] = (252, 140, 40)  # its rim
palette[20] = (36, 20, 64)  # hills
palette[21] = (44, 36, 56)  # ground
palette[22] = (12, 8, 28)  # the sign's face
palette[23] = (160, 160, 180)  # its frame
palette[24], palette[25] = (96, 88, 120), (60, 52, 80)  # floor tiles
for i in range(32):  # the rainbow: six hue sections around the circle
    h = i * 6 / 32
    s, f = int(h), h - int(h)
    up, down = round(252 * f), round(252 * (1 - f))
    palette[32 + i] = [(252, up, 0), (down, 252, 0), (0, 252, up), (0, down, 252),
                       (up, 0, 252), (252, 0, down)][s]
palette[100], palette[101], palette[102] = (72, 72, 84), (252, 240, 160), (136, 136, 148)
ramp(217, 255, (252, 252, 128), (252, 32, 0))

px = bytearray(W * H)
for y in range(H):
    for x in range(W):
        if y < 112:
            c = 1 + y * 16 // 112
            d2 = (x - 250) ** 2 + (y - 52) ** 2
            if d2 < 22 * 22:
                c = 17
            elif d2 < 26 * 26:
                c = 18
            hill = 112 - 18 + ((x * 7) % 64 - 32) ** 2 // 64  # a row of rounded hills
            if y >= hill:
                c = 20
        elif y < 172:
            c = 21
        elif y < 186:
            c = 32 + x * 32 // W
        else:
            c = 24 if ((x // 16) + (y - 186) // 7) % 2 == 0 else 25
        if 120 <= y < 166 and 6 <= x < 314:
            c = 23 if y < 122 or y >= 164 or x < 8 or x >= 312 else 22
        if 236 <= x < 244 and 96 <= y < 186:
            c = 102 if x == 237 else 100
        if 230 <= x < 250 and 88 <= y < 98:
            c = 101
        px[y * W + x] = c

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "stage.png")
png_tools.write(out, W, H, px, palette)
