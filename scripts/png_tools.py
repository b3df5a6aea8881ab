"""Indexed 8-bit PNG files, read and written with the standard library alone, and the few
operations the docs pictures need: crop, scale by a whole factor, and frames side by side.

A picture is (width, height, pixels, palette): pixels a bytearray of width * height palette
indices, rows top to bottom; palette a list of (r, g, b). The writer always uses filter 0 and
zlib level 9, so the same picture gives the same bytes."""
import struct
import zlib


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write(path, width, height, pixels, palette):
    if len(pixels) != width * height or not 1 <= len(palette) <= 256:
        raise ValueError(f"{path}: {width}x{height} needs {width * height} pixels and 1..256 colours")
    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(_chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
        f.write(_chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(_chunk(b"IEND", b""))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path):
    """An 8-bit indexed, non-interlaced PNG (what `marquee render --frames` writes for the
    graphics mode)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, palette = 8, b"", []
    width = height = 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 3 or interlace:
                raise ValueError(f"{path}: not an 8-bit indexed, non-interlaced PNG")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    pixels = bytearray(width * height)
    prev = bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up, corner = prev[x], prev[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                row[x] = (row[x] + _paeth(left, up, corner)) & 255
        pixels[y * width:(y + 1) * width] = row
        prev = row
    return width, height, pixels, palette


def crop(picture, x, y, w, h):
    width, height, pixels, palette = picture
    if x < 0 or y < 0 or x + w > width or y + h > height:
        raise ValueError(f"crop {w}x{h} at {x},{y} leaves the {width}x{height} picture")
    out = bytearray()
    for row in range(y, y + h):
        out += pixels[row * width + x:row * width + x + w]
    return w, h, out, palette


def scale(picture, factor):
    width, height, pixels, palette = picture
    out = bytearray()
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes([pixels[y * width + x]]) * factor
        out += bytes(row) * factor
    return width * factor, height * factor, out, palette


def side_by_side(pictures, gap=4):
    """Pictures of the same height, left to right, with `gap` columns between them. Their
    palettes are merged: the colours the pictures use go into one palette of at most 256."""
    height = pictures[0][1]
    if any(p[1] != height for p in pictures):
        raise ValueError("side_by_side: the pictures differ in height")
    palette, index = [(0, 0, 0)], {(0, 0, 0): 0}
    mapped = []
    for width, _, pixels, pal in pictures:
        table = [0] * 256
        for entry in sorted(set(pixels)):
            colour = tuple(pal[entry])
            if colour not in index:
                if len(palette) == 256:
                    raise ValueError("side_by_side: more than 256 colours in all")
                index[colour] = len(palette)
                palette.append(colour)
            table[entry] = index[colour]
        mapped.append((width, bytes(table[p] for p in pixels)))
    total = sum(w for w, _ in mapped) + gap * (len(mapped) - 1)
    out = bytearray()
    for y in range(height):
        for i, (width, pixels) in enumerate(mapped):
            if i:
                out += bytes(gap)
            out += pixels[y * width:(y + 1) * width]
    return total, height, out, palette
