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
# A run-length stream must hold at least one byte for each 1024 pixels: its codes that skip
# pixels would otherwise let a few bytes promise a picture of any size.
RLE_PIXELS_PER_BYTE = 1024
BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_ALPHABITFIELDS = 0, 1, 2, 3, 6


def field(b, offset, fmt):
    # Bytes past the end of the file read as zeros.
    size = struct.calcsize(fmt)
    chunk = b[offset:offset + size]
    return struct.unpack(fmt, chunk + bytes(size - len(chunk)))[0]


def contiguous(mask):
    while mask and not mask & 1:
        mask >>= 1
    return mask & (mask + 1) == 0


def masks_for(b, info_size, bits, compression):
    """The (red, green, blue, alpha) masks of a 16- or 32-bit file, at byte 40 of the info
    header whatever its size, and how many of their bytes lie past the header's end."""
    if compression == BI_RGB:
        if bits == 16:  # 5-5-5, the top bit unused
            return (0x7C00, 0x3E0, 0x1F, 0), 0
        return (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0
    has_alpha = compression == BI_ALPHABITFIELDS or info_size >= 56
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


def takes(bits, compression):
    """Whether a file of this depth and compression is one the reader decodes."""
    if compression == BI_RGB:
        return True
    if compression in (BI_BITFIELDS, BI_ALPHABITFIELDS):
        return bits in (16, 32)
    return (compression, bits) in ((BI_RLE8, 8), (BI_RLE4, 4))


def unpack_indices(row, width, bits):
    """The color indices of one stored row of 1, 2, 4 or 8 bits a pixel, the leftmost pixel in
    the high bits of its byte."""
    per_byte = 8 // bits
    return [row[x // per_byte] >> (8 - bits * (x % per_byte + 1)) & ((1 << bits) - 1)
            for x in range(width)]


def decode_rle(stream, width, rows, bits):
    """The color indices, rows from the bottom, of a BI_RLE8 (bits 8) or BI_RLE4 (bits 4)
    stream, as Windows draws it: a code of two bytes is a run of that many pixels (RLE4: the two
    indices of its second byte in turn, high first) or, after a 0, the end of a line (0), the end
    of the picture (1), a move right and up by the next two bytes (2), or that many pixels given
    one by one (RLE4: two a byte, high first), padded to an even count of bytes. Pixels past the
    right edge are dropped and the next code goes on from there; no line is wrapped. Pixels no
    code gives are index 0. The picture ends where the stream does: a code, move or pixel list
    that the stream does not hold whole draws nothing, and nothing is drawn above the top row."""
    picture = [[0] * width for _ in range(rows)]
    x = y = i = 0
    while i + 2 <= len(stream) and y < rows:
        count, value = stream[i], stream[i + 1]
        i += 2
        if count > 0:
            for k in range(count):
                if x + k < width:
                    picture[y][x + k] = value if bits == 8 else (
                        value >> 4 if k % 2 == 0 else value & 15)
            x = min(width, x + count)
        elif value == 0:
            x, y = 0, y + 1
        elif value == 1:
            break
        elif value == 2:
            if i + 2 > len(stream):
                break
            x, y = min(width, x + stream[i]), y + stream[i + 1]
            i += 2
        else:
            size = value if bits == 8 else (value + 1) // 2
            if i + size > len(stream):
                break
            data = stream[i:i + size]
            for k in range(value):
                if x + k < width:
                    picture[y][x + k] = data[k] if bits == 8 else (
                        data[k // 2] >> 4 if k % 2 == 0 else data[k // 2] & 15)
            x = min(width, x + value)
            i += size + size % 2
    return picture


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
    if bits not in (1, 2, 4, 8, 16, 24, 32):
        return '\\nNot an 8 or 24-bit BMP', None
    if info_size < 40:
        return '\\nUnsupported bitmap header', None
    if planes != 1:
        return '\\nBad number of bitmap planes', None
    rle = compression in (BI_RLE8, BI_RLE4)
    # Run-length pictures are stored bottom-up only.
    if not takes(bits, compression) or (rle and height < 0):
        return '\\nCompressed bitmaps are not supported', None
    if width < 1 or height == 0:
        return '\\nBad bitmap dimensions', None
    messages = ''
    rows = abs(height)
    if width % 8 or rows % 8:
        messages += '\\nDimensions cropped to multiples of 8'
    if width * rows > PIXEL_LIMIT:
        return messages + '\\nOut of memory', None
    masks, masks_after = (masks_for(b, info_size, bits, compression) if bits in (16, 32)
                          else ((), 0))
    if not all(contiguous(m) for m in masks):
        return messages + '\\nBad bitmap bit fields', None
    entries = colors_used or (1 << bits if bits <= 8 else 0)
    table = 14 + info_size + masks_after
    first_row = max(offset, table + 4 * entries)
    stride = (width * bits + 31) // 32 * 4
    row_bytes = (width * bits + 7) // 8
    if rle:
        stream = b[first_row:]
        if len(stream) * RLE_PIXELS_PER_BYTE < width * rows:
            return messages + '\\nFile is truncated', None
        indices = decode_rle(stream, width, rows, bits)[::-1]  # from the top
    else:
        if len(b) < first_row + stride * (rows - 1) + row_bytes:
            return messages + '\\nFile is truncated', None
        stored = [b[first_row + (rows - 1 - y if height > 0 else y) * stride:][:row_bytes]
                  for y in range(rows)]  # from the top
        if bits <= 8:
            indices = [unpack_indices(row, width, bits) for row in stored]
    palette = [tuple(b[table + 4 * i:table + 4 * i + 3]) for i in range(min(entries, 256))]
    picture = []
    for y in range(rows):  # from the top
        if bits <= 8:
            picture.append([palette[i] + (255,) if i < len(palette) else (0, 0, 0, 255)
                            for i in indices[y]])
        elif bits == 24:
            row = stored[y]
            picture.append([tuple(row[3 * x:3 * x + 3]) + (255,) for x in range(width)])
        else:
            size = bits // 8
            values = [int.from_bytes(stored[y][size * x:size * x + size], 'little')
                      for x in range(width)]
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
# The plainest file of each depth below 8 bits and of 16 bits: 40-byte header, rows right after
# the table or the masks, bottom-up, uncompressed.
PLAIN = ('good/pal1.bmp', 'good/pal4.bmp', 'good/rgb16.bmp', 'good/rgb16-565.bmp')


def main(suite):
    def load(path):
        with open(os.path.join(suite, path), 'rb') as f:
            return classify(f.read())

    references = {path: load(path)[1] for path in CANONICAL + PLAIN}
    for folder in ('good', 'questionable', 'bad', 'related'):
        for name in sorted(os.listdir(os.path.join(suite, folder))):
            path = folder + '/' + name
            messages, picture = load(path)
            twin = next(('"%s"' % c for c in CANONICAL + PLAIN
                         if picture and c != path and references[c] == picture), 'nullptr')
            h = '0x%016xull' % tiles_hash(picture) if picture else '0'
            clear = transparent_pixels(picture) if picture else 0
            print('    {"%s", "%s", %s, %s, %d},' % (path, messages, twin, h, clear))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'tests/bmpsuite')
