#!/usr/bin/env python3
"""Writes the showcase's two bank fonts from the public-domain VGA ROM fonts in data/rom/:
sheet_8x16.png, a 16 x 16 glyph sheet of the 8x16 set (dark ink on a light background), and
ascii_8x8.bdf, the printable ASCII codes of the 8x8 set as a BDF font, both beside this script.
  make_fonts.py [ROM_FOLDER]
ROM_FOLDER holds vga_8x16.bin and vga_8x8.bin: data/rom/ of the marquee sources, which is where
it looks when the script is still in examples/showcase/fonts/ there (a project made with
`marquee new --from showcase` holds the script but not the ROM fonts: give their folder)."""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROM = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..", "data", "rom")
for name in ("vga_8x16.bin", "vga_8x8.bin"):
    if not os.path.isfile(os.path.join(ROM, name)):
        sys.exit("make_fonts.py: %s: no %s; give the folder of the VGA ROM fonts "
                 "(data/rom/ of the marquee sources): make_fonts.py ROM_FOLDER" % (ROM, name))


def png_indexed(path, width, height, rows, palette):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


font16 = open(os.path.join(ROM, "vga_8x16.bin"), "rb").read()
rows = []
for cy in range(16):
    for r in range(16):
        row = []
        for cx in range(16):
            bits = font16[(cy * 16 + cx) * 16 + r]
            row += [0 if bits & (0x80 >> c) else 1 for c in range(8)]
        rows.append(row)
png_indexed(os.path.join(HERE, "sheet_8x16.png"), 128, 256, rows, [(20, 20, 60), (250, 245, 230)])

font8 = open(os.path.join(ROM, "vga_8x8.bin"), "rb").read()
out = ["STARTFONT 2.1", "FONT -marquee-ascii-medium-r-normal--8-80-75-75-c-80-iso10646-1",
       "SIZE 8 75 75", "FONTBOUNDINGBOX 8 8 0 -1", "STARTPROPERTIES 2",
       'CHARSET_REGISTRY "ISO10646"', 'CHARSET_ENCODING "1"', "ENDPROPERTIES",
       "CHARS %d" % (127 - 32)]
for code in range(32, 127):
    out += ["STARTCHAR U+%04X" % code, "ENCODING %d" % code, "SWIDTH 480 0", "DWIDTH 8 0",
            "BBX 8 8 0 -1", "BITMAP"]
    out += ["%02X" % b for b in font8[code * 8:code * 8 + 8]]
    out.append("ENDCHAR")
out.append("ENDFONT")
open(os.path.join(HERE, "ascii_8x8.bdf"), "w").write("\n".join(out) + "\n")
