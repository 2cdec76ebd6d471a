#!/usr/bin/env python3
"""Writes PNG files with nothing but the standard library.

    write_png.py picture.bmp picture.png   BMP (8-bit or 24-bit, uncompressed) to PNG: 8-bit
                                           pictures keep their palette, 24-bit ones become RGB
    write_png.py --crop X Y W H N picture.bmp picture.png
                                           the same for the W x H part at (X, Y) from the top-left,
                                           every pixel drawn N x N
    write_png.py --seeds DIR               small PNG files of every color type and depth, as
                                           seeds for the fuzz targets

Used to make the pictures of docs/ and the files of fuzz/seeds/png/.
"""
import struct
import sys
import zlib
from pathlib import Path

GRAY, RGB, PALETTE, GRAY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GRAY: 1, RGB: 3, PALETTE: 1, GRAY_ALPHA: 2, RGBA: 4}

# Adam7: the first column and row of each pass, and its steps across and down.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(samples, depth):
    """One row of samples (each below 2**depth) as PNG stores it, after its filter byte 0."""
    if depth == 16:
        return b"\0" + b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return b"\0" + bytes(samples)
    out, bits, used = bytearray(b"\0"), 0, 0
    for s in samples:
        bits, used = (bits << depth) | s, used + depth
        if used == 8:
            out.append(bits)
            bits, used = 0, 0
    if used:
        out.append(bits << (8 - used))
    return bytes(out)


def image_data(rows, width, height, channels, depth, interlaced):
    """rows: per row a flat list of samples, channels per pixel."""
    if not interlaced:
        return b"".join(pack_row(r, depth) for r in rows)
    out = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, height, dy):
            pixels = [rows[y][x * channels:(x + 1) * channels] for x in range(x0, width, dx)]
            if pixels:
                out += pack_row([s for p in pixels for s in p], depth)
    return out


def encode_png(width, height, color_type, depth, rows, palette=None, transparency=None, interlaced=False):
    """palette: (red, green, blue) triples; transparency: the raw tRNS chunk data."""
    data = image_data(rows, width, height, CHANNELS[color_type], depth, interlaced)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, int(interlaced)))
    if palette:
        png += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if transparency:
        png += chunk(b"tRNS", transparency)
    png += chunk(b"IDAT", zlib.compress(data, 9))
    return png + chunk(b"IEND", b"")


def read_bmp(path):
    """(width, height, rows from the top as (red, green, blue) lists, palette or None)."""
    b = Path(path).read_bytes()
    offset, = struct.unpack_from("<I", b, 10)
    header_size, width, height, _, bits = struct.unpack_from("<IiiHH", b, 14)
    if b[:2] != b"BM" or bits not in (8, 24) or height <= 0:
        sys.exit(f"{path}: not an 8-bit or 24-bit bottom-up BMP")
    stride = (width * bits // 8 + 3) & ~3
    table = None
    if bits == 8:
        at = 14 + header_size
        table = [(b[at + 4 * i + 2], b[at + 4 * i + 1], b[at + 4 * i]) for i in range(256)]
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        if bits == 8:
            rows.append(list(b[start:start + width]))
        else:
            rows.append([c for x in range(width) for c in (b[start + 3 * x + 2], b[start + 3 * x + 1], b[start + 3 * x])])
    return width, height, rows, table


def bmp_to_png(bmp, png, crop=None):
    width, height, rows, table = read_bmp(bmp)
    kind = PALETTE if table else RGB
    if crop:
        x0, y0, width, height, n = crop
        channels = CHANNELS[kind]
        rows = [[row[channels * (x0 + x // n) + c] for x in range(width * n) for c in range(channels)]
                for row in rows[y0:y0 + height] for _ in range(n)]
        width, height = width * n, height * n
    Path(png).write_bytes(encode_png(width, height, kind, 8, rows, palette=table))


def write_seeds(folder):
    """Tiny pictures, 9x10 so that neither side is a multiple of 8, one per kind of file."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    w, h = 9, 10

    def rows(channels, top):
        return [[(x * 7 + y * 13 + c * 29 + x * y) % (top + 1) for x in range(w) for c in range(channels)]
                for y in range(h)]

    seeds = {}
    for depth in (1, 2, 4, 8):
        entries = 1 << depth
        palette = [(i * 37 % 256, 255 - i, i * i % 256) for i in range(entries)]
        seeds[f"palette{depth}.png"] = encode_png(w, h, PALETTE, depth, rows(1, entries - 1), palette,
                                                  transparency=bytes([0, 128]), interlaced=depth == 2)
    for depth in (1, 2, 4, 8, 16):
        seeds[f"gray{depth}.png"] = encode_png(w, h, GRAY, depth, rows(1, (1 << depth) - 1),
                                               interlaced=depth == 4)
    for kind, name in ((GRAY_ALPHA, "gray_alpha"), (RGB, "rgb"), (RGBA, "rgba")):
        for depth in (8, 16):
            seeds[f"{name}{depth}.png"] = encode_png(w, h, kind, depth, rows(CHANNELS[kind], (1 << depth) - 1),
                                                     interlaced=depth == 16)
    seeds["rgb8_transparent.png"] = encode_png(w, h, RGB, 8, rows(3, 255), transparency=struct.pack(">HHH", 0, 13, 29))
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        write_seeds(sys.argv[2])
    elif len(sys.argv) == 3:
        bmp_to_png(sys.argv[1], sys.argv[2])
    elif len(sys.argv) == 9 and sys.argv[1] == "--crop":
        bmp_to_png(sys.argv[7], sys.argv[8], tuple(int(v) for v in sys.argv[2:7]))
    else:
        sys.exit(__doc__)
