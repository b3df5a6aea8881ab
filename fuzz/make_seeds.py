#!/usr/bin/env python3
"""Writes the hand-made seed corpora of the fuzz targets and the files of the fuzz project
folder (fuzz/project_files). Run from anywhere; shipped.mqi comes from a build folder.

    fuzz/make_seeds.py [build/<preset>/generated/shipped.mqi]
"""
import gzip, os, struct, sys, zlib

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
corpus = os.path.join(here, "corpus")


def put(target, name, data):
    d = os.path.join(corpus, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def png(width, height, rows, colour_type=3, palette=None, bit_depth=8):
    def chunk(kind, body):
        c = struct.pack(">I", len(body)) + kind + body
        return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(p) for p in palette))
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


bank = open(os.path.join(root, "data", "fonts", "bank0_8x14.bin"), "rb").read()

# Scroll texts: every command of every group, the malformed forms, doubled brackets, the end.
scripts = {
    "plain": "HELLO WORLD [END]",
    "every_command": (
        "[Cc 1,10,20,1,3][Cs 1,2][Cd 1,0][Cf 1,5][Cl 1,30]"
        "[M 1][M 2][M 0][Pc 7,63,0,0][Pr 0,256]"
        "[Tf 0]A[Tf 1]B[Tf 2]C[Tf 3]D[Tf 7]E[Td 1]F[Td 0][Ts 0][Ts 1][Ts 2][Ts 3]"
        "[Tc 40][Ti 1,200][Tg 2,1,2,3,4,5,6,7,8][Tw 3][Tw 0][Tw 4][Tl 0][Tr 320][Tt 0][Tb 166]"
        "[Tm 1,2,3,4,5,6,7,8][Tv 3][Sb 0][Sb 1][Sw 5]X[END]"),
    "malformed": "[x[[[E[EN[ENx[Tz,5][C][P[Tf][Tf 12345,][Tf 9][Ts 9][Ti 99,1][Tv 40][Pr 250,99]",
    "no_marker": "ABC[Tf 0]DEF",
    "bounds": "[Tl 9999][Tr 9999][Tt 9999][Tb 9999][Tw 1][Tv 9999][Td 1][Tf 255]Z[Cc 99,255,0,1,0][END]",
    "long_wait": "[Sw 9999]A[END]",
    "music_on_empty": "[M 1]AAAA[M 2]BBBB[END]",
}
for name, text in scripts.items():
    put("fuzz_commands", name, text)
    put("fuzz_text", name, text.replace("[END]", ""))
put("fuzz_text", "utf8", "Grüße – ½ ░▒▓ ♥\r\nline two\n")

# MML songs.
mml = {
    "scale": "t120 o4 l8 c d e f g a b > c",
    "every_command": "t200 l4 o3 mn c8. d16 ml e& e ms f+ g- q3 a2 r4 p8 < b > > c64 | ; comment\n o9 b o1 c",
    "ties_and_dots": "l1 c&c&c&c&c&c d1...... e64.",
}
for name, text in mml.items():
    put("fuzz_mml", name, text)

# MIDI: a format-0 file with a tempo and a few notes, and a format-1 file of two tracks.
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)

def track(events):
    body = b"".join(vlq(d) + e for d, e in events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body

notes = [(0, b"\xff\x51\x03\x07\xa1\x20"), (0, b"\x90\x3c\x64"), (96, b"\x80\x3c\x40"),
         (0, b"\x90\x40\x64"), (96, b"\x90\x40\x00"), (0, b"\x99\x24\x64"), (48, b"\x89\x24\x00"),
         (0, b"\xc0\x05"), (0, b"\xb0\x07\x64"), (0, b"\xe0\x00\x40"), (0, b"\xf0\x02\x01\xf7")]
put("fuzz_midi", "format0", b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + track(notes))
put("fuzz_midi", "format1", b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480) +
    track([(0, b"\xff\x58\x04\x04\x02\x18\x08")]) + track([(0, b"\x91\x45\x50"), (480, b"\x45\x00")]))

# MIDI headers and events at their extremes: division 0, SMPTE time, tempo 0, the slowest
# tempo with the longest delta (a note of years), more tracks claimed than given.
def midi0(division, events, tracks=1, fmt=0):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, tracks, division) + track(events)
short = [(0, b"\x90\x3c\x64"), (96, b"\x80\x3c\x40")]
put("fuzz_midi", "division0", midi0(0, short))
put("fuzz_midi", "smpte", midi0(0xE728, short))
put("fuzz_midi", "tempo0", midi0(96, [(0, b"\xff\x51\x03\x00\x00\x00")] + short))
put("fuzz_midi", "tempo_max_long_delta", midi0(1, [(0, b"\xff\x51\x03\xff\xff\xff"), (0, b"\x90\x3c\x64"),
                                                   (0x0FFFFFFF, b"\x80\x3c\x40")]))
put("fuzz_midi", "many_tracks_claimed", midi0(96, short, tracks=65535, fmt=1))

# PSF headers at their extremes.
M2 = 0x864AB572
put("fuzz_psf", "huge_count", struct.pack("<IIIIIIII", M2, 0, 32, 0, 0xFFFFFFFF, 0xFFFFFFFF, 16, 8) + bytes(64))
put("fuzz_psf", "huge_header", struct.pack("<IIIIIIII", M2, 0, 0xFFFFFFF0, 0, 256, 16, 16, 8) + bytes(64))
put("fuzz_psf", "height0", struct.pack("<IIIIIIII", M2, 0, 32, 0, 256, 0, 0, 8) + bytes(64))
put("fuzz_psf", "wide", struct.pack("<IIIIIIII", M2, 0, 32, 0, 2, 64, 16, 32) + bytes(128))
put("fuzz_psf", "table_bad_utf8", struct.pack("<IIIIIIII", M2, 0, 32, 1, 1, 16, 16, 8) + bytes(16) + b"\xf8\x88\x80\x80\x80\xfe\xff")
put("fuzz_psf", "psf1_mode_table", b"\x36\x04\x06\x10" + bytes(512 * 16) + b"\x41\x00\xfe\xff\xff")

# Fonts: PSF 1 and 2 from the bank font, PSF 2 with a Unicode table, a small BDF.
psf1 = b"\x36\x04\x00\x0e" + bank
put("fuzz_psf", "psf1", psf1)
put("fuzz_psf", "psf1_gz", gzip.compress(psf1))
psf2 = struct.pack("<IIIIIIII", 0x864AB572, 0, 32, 1, 256, 14, 14, 8) + bank
table = b"".join(chr(0x41 + (i % 26)).encode() + b"\xff" for i in range(256))
put("fuzz_psf", "psf2_unicode", psf2 + table)
put("fuzz_psf", "psf2_narrow", struct.pack("<IIIIIIII", 0x864AB572, 0, 32, 0, 4, 6, 6, 5) + bytes(24))

bdf = ["STARTFONT 2.1", "FONT -fuzz-", "SIZE 14 75 75", "FONTBOUNDINGBOX 8 14 0 -2",
       "STARTPROPERTIES 1", "CHARSET_REGISTRY \"ISO10646\"", "ENDPROPERTIES", "CHARS 3"]
for code in (0x41, 0x42, 0x2591):
    bdf += ["STARTCHAR g%04x" % code, "ENCODING %d" % code, "SWIDTH 500 0", "DWIDTH 8 0",
            "BBX 6 10 1 0", "BITMAP"] + ["%02X" % ((code * (r + 3)) & 0xFC) for r in range(10)] + ["ENDCHAR"]
bdf.append("ENDFONT")
bdf_text = "\n".join(bdf) + "\n"
put("fuzz_bdf", "three_glyphs", bdf_text)

# Glyph sheets: 128 x 16h, indexed and RGB; and PNGs of several kinds for the reader.
def sheet_rows(h):
    rows = []
    for y in range(16 * h):
        row = []
        for x in range(128):
            code = (y // h) * 16 + x // 8
            byte = bank[code * 14 + min(y % h, 13)]
            row.append(1 if byte & (0x80 >> (x % 8)) else 0)
        rows.append(row)
    return rows
sheet = png(128, 16 * 14, sheet_rows(14), 3, [(0, 0, 0), (255, 255, 255)])
put("fuzz_glyph_sheet", "sheet_8x14", sheet)
rows8 = sheet_rows(8)
put("fuzz_glyph_sheet", "sheet_8x8_rgb", png(128, 128, [[v * 255 for v in r for _ in range(3)] for r in rows8], 2))
put("fuzz_png", "indexed_small", png(4, 3, [[0, 1, 2, 3]] * 3, 3, [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]))
put("fuzz_png", "rgb_small", png(3, 2, [[10, 20, 30] * 3, [200, 100, 50] * 3], 2))
put("fuzz_png", "rgba_small", png(2, 2, [[10, 20, 30, 128] * 2] * 2, 6))
put("fuzz_png", "grey_small", png(5, 1, [[0, 64, 128, 192, 255]], 0))
put("fuzz_png", "picture", open(os.path.join(root, "data", "picture.png"), "rb").read())

# The project folder that fuzz_project loads, and tomls that name its files.
pf = os.path.join(here, "project_files")
os.makedirs(os.path.join(pf, "fonts"), exist_ok=True)
def put_file(name, data):
    with open(os.path.join(pf, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
# An indexed 320x200 picture, taken as it is: the conversion, with every option a project can
# give it, is fuzz_png's (whose last input byte picks them), and at tens of milliseconds an
# input under the sanitizers it would be most of this target's time.
put_file("picture.png", png(320, 200, [[(x // 40 + y // 40) % 7 for x in range(320)] for y in range(200)], 3,
                            [(i * 36, 255 - i * 36, 128) for i in range(7)]))
put_file("scroll_text.txt", scripts["every_command"].replace("[END]", "") + "\n")
put_file("song.mml", mml["every_command"])
put_file("song.mid", open(os.path.join(corpus, "fuzz_midi", "format0"), "rb").read())
put_file("fonts/bank.bin", bank)
put_file("fonts/font.psf", psf1)
put_file("fonts/font.bdf", bdf_text)
put_file("fonts/sheet.png", sheet)

tomls = {
    "shipped": open(os.path.join(root, "data", "intro.toml")).read().replace("fonts/bank0_8x14.bin", "fonts/bank.bin"),
    "everything": """
[picture]
file = "picture.png"
fit = "pad"
dither = "none"
reserve = [1, 2, 255]

[text]
file = "scroll_text.txt"

[song]
file = "song.mml"
music_on = true

[effects]
text = 2
picture_in = 9
picture_out = 10

[scroller]
font = 4
speed = 8
double_height = true
glyph_offset = 0
band_y = 10
band_top = 0
band_bottom = 166
bounce = "down"
window_left = 0
window_right = 320
masks = [0, 7, 255]
colour_map = { pattern = 8, list = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18] }

[fonts]
font0 = "rom8x8"
font3 = "fonts/bank.bin"
font4 = "fonts/font.psf"
font5 = "fonts/font.bdf"
font6 = "fonts/sheet.png"
font7 = "builtin"

[[cycle]]
slot = 0
first = 1
last = 6
speed = 3
mode = "up"

[[cycle]]
slot = 15
first = 200
last = 100
speed = -2
mode = "down"
""",
    "midi": """
[picture]
file = "picture.png"
fit = "stretch"
[text]
file = "scroll_text.txt"
[song]
file = "song.mid"
track = 0
channel = 1
music_on = false
[scroller]
colour_map = { pattern = 1, start = 40 }
""",
    "bad_values": """
[picture]
file = "missing.png"
[text]
file = "../../../../dev/null"
[scroller]
font = 9
speed = 3
window_left = 300
window_right = 10
band_top = 170
colour_map = { colour = 300, pattern = 2 }
[effects]
text = 4
[[cycle]]
slot = 0
[[cycle]]
slot = 0
mode = 7
""",
}
# Keys deeper than the reader's cap of 256 parts, within the target's 8192 bytes: refused
# before the TOML reader, whose recursion a key of tens of thousands of parts overflowed.
tomls["deep_dotted_key"] = "x." * 4000 + "y = 1\n"
tomls["long_table_header"] = "[picture]\nfile = \"picture.png\"\n[" + "a." * 4000 + "b]\n"
tomls["key_of_257_parts"] = "[text]\n" + "k." * 256 + "v = 1\n"
for name, text in tomls.items():
    put("fuzz_project", name, text)

# Data images: the shipped one, and variants with music, commands and settings out of range.
# Offsets of the record's fields (intro/record.hpp).
TEXT_EFFECT, PICTURE_IN, PICTURE_OUT, CYCLE, MUSIC_ON, SONG = 0, 1, 2, 3, 83, 84
SCROLLER = 10084
BAND_Y, WINDOW_RIGHT, SPEED, GLYPH_OFFSET, FONT_NUMBER, DOUBLE = 10084, 10092, 10351, 10357, 10359, 10364
SCROLL_TEXT, FONT_HEIGHTS, FONT_SELECTORS = 10385, 17385, 17401
if len(sys.argv) > 1:
    shipped = open(sys.argv[1], "rb").read()[8:]
    assert len(shipped) == 102665
    put("fuzz_run", "shipped", shipped)

    def variant(changes, key=None):
        b = bytearray(shipped)
        for at, value in changes:
            b[at:at + len(value)] = value
        return bytes(b) + (bytes([key]) if key is not None else b"")

    def text(t):
        t = t.encode("latin-1")
        return t + bytes(7000 - len(t))

    song = bytes(20) + struct.pack("<H", 3) + bytes(14) + bytes([3, 0xA0, 0xE0, 0x01, 4, 0x15, 0x60, 0, 2, 0x00, 0x30, 0])
    put("fuzz_run", "music", variant([(MUSIC_ON, b"\x01"), (SONG, song),
                                      (SCROLL_TEXT, text("[M 2]A[M 0]B[M 1]C[END]"))], key=30))
    put("fuzz_run", "every_command", variant([(TEXT_EFFECT, b"\x03\x09\x0a"), (SONG, song),
                                              (SCROLL_TEXT, text(scripts["every_command"]))], key=60))
    put("fuzz_run", "out_of_range", variant([
        (TEXT_EFFECT, b"\x07\x0c\xc8"), (CYCLE, bytes([9, 200] * 8) + bytes([3, 100] * 8) + bytes([0, 128] * 8) + bytes([0, 1] * 8)),
        (MUSIC_ON, b"\x01"), (BAND_Y, struct.pack("<HHHHH", 250, 180, 9000, 400, 1000)), (SPEED, struct.pack("<H", 5)),
        (GLYPH_OFFSET, struct.pack("<H", 40)), (FONT_NUMBER, b"\x09"), (DOUBLE, b"\x01"),
        (FONT_HEIGHTS, struct.pack("<8H", 0, 17, 255, 16, 1, 16, 16, 16)), (FONT_SELECTORS, struct.pack("<8H", 0, 0, 0, 0, 0, 7, 0x1203, 0)),
        (SCROLL_TEXT, b"\x5b" * 7000)], key=5))
