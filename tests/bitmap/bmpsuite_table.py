#!/usr/bin/env python3
"""Prints the expected outcome of every file of the BMP conformance suite, as rows of the
table in bmpsuite_test.cpp: the messages the reader must print and, for a picture it must
convert, the canonical suite file that shows the same picture (if one does), the 64-bit
FNV-1a hash of its 8x8 tiles with 6-bit levels and how many pixels of the tiles are
transparent (alpha below 128).

Written apart from the C++ reader, straight from the rules it follows, so that the table
checks the reader instead of restating it. Standard library only; run it by hand:

    python3 tests/bitmap/bmpsuite_table.py tests/bmpsuite
"""
import os
import struct
import sys

PIXEL_LIMIT = 1 << 28


def field(b, offset, fmt):
    # Bytes past the end of the file read as zeros.
    size = struct.calcsize(fmt)
    chunk = b[offset:offset + size]
    return struct.unpack(fmt, chunk + bytes(size - len(chunk)))[0]


def contiguous(mask):
    while mask and not mask & 1:
        mask >>= 1
    return mask & (mask + 1) == 0


def masks_for(b, info_size, compression):
    """The (red, green, blue, alpha) masks of a 32-bit file, at byte 40 of the info header
    whatever its size, and how many of their bytes lie past the header's end."""
    if compression == 0:
        return (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0
    has_alpha = compression == 6 or info_size >= 56
    masks = [field(b, 54 + 4 * i, '<I') for i in range(4 if has_alpha else 3)]
    if not has_alpha:
        masks.append(0)
    return tuple(masks), max(0, 40 + 4 * (4 if has_alpha else 3) - info_size)


def level(pixel, mask):
    """A channel scaled from its own width to 8 bits, rounded."""
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return (((pixel & mask) >> shift) * 510 + top) // (2 * top)


def classify(b):
    """Returns (messages, picture); picture is None for a file that is refused, else a list of
    rows from the top, each a list of (blue, green, red, alpha) 8-bit levels."""
    if field(b, 0, '<H') != 0x4D42:
        return '\\nNot a bitmap', None
    offset = field(b, 10, '<I')
    info_size = field(b, 14, '<I')
    width, height = field(b, 18, '<i'), field(b, 22, '<i')
    planes, bits = field(b, 26, '<H'), field(b, 28, '<H')
    compression, colors_used = field(b, 30, '<I'), field(b, 46, '<I')
    if info_size == 12:  # OS/2 1.x: 16-bit width and height, so the bit count comes earlier
        bits = field(b, 24, '<H')
    if bits not in (8, 24, 32):
        return '\\nNot an 8 or 24-bit BMP', None
    if info_size < 40:
        return '\\nUnsupported bitmap header', None
    if planes != 1:
        return '\\nBad number of bitmap planes', None
    if compression != 0 and not (bits == 32 and compression in (3, 6)):
        return '\\nCompressed bitmaps are not supported', None
    if width < 1 or height == 0:
        return '\\nBad bitmap dimensions', None
    messages = ''
    rows = abs(height)
    if width % 8 or rows % 8:
        messages += '\\nDimensions cropped to multiples of 8'
    if width * rows > PIXEL_LIMIT:
        return messages + '\\nOut of memory', None
    masks, masks_after = masks_for(b, info_size, compression) if bits == 32 else ((), 0)
    if not all(contiguous(m) for m in masks):
        return messages + '\\nBad bitmap bit fields', None
    entries = colors_used or (256 if bits == 8 else 0)
    table = 14 + info_size + masks_after
    first_row = max(offset, table + 4 * entries)
    stride = (width * bits // 8 + 3) // 4 * 4
    if len(b) < first_row + stride * (rows - 1) + width * bits // 8:
        return messages + '\\nFile is truncated', None
    palette = [tuple(b[table + 4 * i:table + 4 * i + 3]) for i in range(min(entries, 256))]
    picture = []
    for y in range(rows):  # from the top
        stored = rows - 1 - y if height > 0 else y
        row = b[first_row + stored * stride:]
        if bits == 8:
            picture.append([palette[i] + (255,) if i < len(palette) else (0, 0, 0, 255)
                            for i in row[:width]])
        elif bits == 24:
            picture.append([tuple(row[3 * x:3 * x + 3]) + (255,) for x in range(width)])
        else:
            values = [struct.unpack('<I', row[4 * x:4 * x + 4])[0] for x in range(width)]
            red, green, blue, alpha = masks
            picture.append([(level(v, blue), level(v, green), level(v, red), level(v, alpha)
                             if alpha else 255) for v in values])
    if bits == 32 and compression == 0 and all(p[3] == 0 for row in picture for p in row):
        # The fourth byte of BI_RGB is the format's reserved byte, left at 0 by most writers.
        picture = [[p[:3] + (255,) for p in row] for row in picture]
    return messages, picture


def tiles_hash(picture):
    h = 0xcbf29ce484222325
    rows, width = len(picture), len(picture[0])
    for tile_y in range(rows // 8):
        for tile_x in range(width // 8):
            for y in range(tile_y * 8, tile_y * 8 + 8):
                for x in range(tile_x * 8, tile_x * 8 + 8):
                    for v in picture[y][x][:3]:
                        h = ((h ^ (v >> 2)) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def transparent_pixels(picture):
    width = len(picture[0]) // 8 * 8
    return sum(p[3] < 128 for row in picture[:len(picture) // 8 * 8] for p in row[:width])


# The two files that keep to the canonical layout: 40-byte header, full table, rows right
# after it, bottom-up.
CANONICAL = ('good/pal8-0.bmp', 'good/rgb24.bmp')


def main(suite):
    def load(path):
        with open(os.path.join(suite, path), 'rb') as f:
            return classify(f.read())

    canonical = {path: load(path)[1] for path in CANONICAL}
    for folder in ('good', 'questionable', 'bad', 'related'):
        for name in sorted(os.listdir(os.path.join(suite, folder))):
            path = folder + '/' + name
            messages, picture = load(path)
            twin = next(('"%s"' % c for c in CANONICAL
                         if picture and c != path and canonical[c] == picture), 'nullptr')
            h = '0x%016xull' % tiles_hash(picture) if picture else '0'
            clear = transparent_pixels(picture) if picture else 0
            print('    {"%s", "%s", %s, %s, %d},' % (path, messages, twin, h, clear))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'tests/bmpsuite')
