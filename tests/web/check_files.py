#!/usr/bin/env python3
"""Checks the page's own file formats with Python's zlib and zipfile, apart from the page's code:
  check_files.py png PICTURE.png PREVIEW.bmp  the PNG holds the bitmap's pixels and colors
  check_files.py rgba PICTURE.png OUT          an 8-bit RGB or RGBA PNG's pixels into OUT: the
                                                  width and height (32-bit little-endian), then
                                                  red, green, blue and alpha of each pixel
  check_files.py unzip ARCHIVE.zip FOLDER NAME...  the archive holds the files NAME..., each
                                                  whole: they are written into FOLDER
Prints what differs and exits 1 when anything does."""
import struct
import sys
import zipfile
import zlib


def read_bitmap(path):
    """An uncompressed 8-bit BMP: width, height, indices from the top-left row, RGB colors."""
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    header_size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    assert bits == 8 and compression == 0, "not an 8-bit bitmap"
    used = struct.unpack_from("<I", data, 46)[0] or 256
    colors = []
    for i in range(256):
        b, g, r = data[14 + header_size + 4 * i:14 + header_size + 4 * i + 3] if i < used else (0, 0, 0)
        colors.append((r, g, b))
    stride = (width + 3) & ~3
    rows = [data[offset + y * stride:offset + y * stride + width] for y in range(abs(height))]
    if height > 0:
        rows.reverse()
    return width, abs(height), b"".join(rows), colors


def unfilter(rows, width, bpp=1):
    """PNG's five row filters undone, for one byte a pixel."""
    out, previous = [], bytearray(width)
    for row in rows:
        kind, line = row[0], bytearray(row[1:])
        for x in range(width if kind != 0 else 0):
            a = line[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                raise ValueError("bad filter %d" % kind)
        out.append(bytes(line))
        previous = line
    return b"".join(out)


def read_png(path):
    """Any non-interlaced 8-bit PNG: its header fields, unfiltered rows and palette."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, chunks = 8, {}
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack_from(">I", data, at + 8 + length)
        assert zlib.crc32(kind + body) == crc, "bad CRC in %s" % kind
        chunks.setdefault(kind, b"")
        chunks[kind] += body
        at += 12 + length
    width, height, depth, color_type, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    assert depth == 8 and interlace == 0, "not an 8-bit PNG without interlacing"
    bpp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    raw = zlib.decompress(chunks[b"IDAT"])  # checks the Adler-32 too
    line = width * bpp + 1
    rows = [raw[y * line:(y + 1) * line] for y in range(height)]
    plte = chunks.get(b"PLTE", b"")
    colors = [tuple(plte[3 * i:3 * i + 3]) for i in range(len(plte) // 3)]
    return width, height, color_type, unfilter(rows, width * bpp, bpp), colors


def read_indexed_png(path):
    width, height, color_type, pixels, colors = read_png(path)
    assert color_type == 3, "not an indexed PNG"
    return width, height, pixels, colors


def write_rgba(png_path, out_path):
    width, height, color_type, pixels, _ = read_png(png_path)
    assert color_type in (2, 6), "not an RGB or RGBA PNG"
    if color_type == 2:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    with open(out_path, "wb") as out:
        out.write(struct.pack("<II", width, height) + pixels)
    return []


def check_png(png_path, bmp_path):
    w, h, pixels, colors = read_indexed_png(png_path)
    bw, bh, bpixels, bcolors = read_bitmap(bmp_path)
    problems = []
    if (w, h) != (bw, bh):
        problems.append("size %dx%d, the bitmap's %dx%d" % (w, h, bw, bh))
    elif any(colors[p] != bcolors[q] for p, q in zip(pixels, bpixels)):
        problems.append("pixels of other colors than the bitmap's")
    return problems


def unzip(zip_path, folder, names):
    problems = []
    with zipfile.ZipFile(zip_path) as archive:
        if sorted(archive.namelist()) != sorted(names):
            problems.append("holds %s, not %s" % (sorted(archive.namelist()), sorted(names)))
        bad = archive.testzip()  # every CRC
        if bad:
            problems.append("%s is damaged" % bad)
        for info in archive.infolist():
            if info.compress_type != zipfile.ZIP_STORED:
                problems.append("%s is not stored" % info.filename)
            with open("%s/%s" % (folder, info.filename), "wb") as out:
                out.write(archive.read(info))
    return problems


if __name__ == "__main__":
    kind, first, second = sys.argv[1:4]
    if kind == "png":
        problems = check_png(first, second)
    elif kind == "rgba":
        problems = write_rgba(first, second)
    else:
        problems = unzip(first, second, sys.argv[4:])
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)
