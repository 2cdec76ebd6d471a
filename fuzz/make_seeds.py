#!/usr/bin/env python3
"""Writes the small seed inputs of the fuzz targets into seeds/ (the conformance suite seeds the
reader as well). Standard library only; the pictures come from a fixed seed, so running it
again gives the same files:

    python3 fuzz/make_seeds.py
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bitmap(width, height, bits, info_size=40, table=None, gap=0, top_down=False, cut=0, seed=1):
    """A bitmap file of noise. `table` lists the entries written (palettised depths only)."""
    rng = random.Random(seed)
    entries = len(table) if table is not None else 0
    stride = (width * bits + 31) // 32 * 4
    offset = 14 + info_size + 4 * entries + gap
    rows = bytearray()
    for _ in range(height):
        row = bytes(rng.randrange(entries if bits == 8 else 256)
                    for _ in range((width * bits + 7) // 8))
        rows += row + bytes(stride - len(row))
    whole_table = 1 << bits if bits <= 8 else 0
    info = struct.pack('<IiiHHIIiiII', info_size, width, -height if top_down else height, 1, bits,
                       0, len(rows), 2835, 2835, 0 if entries == whole_table else entries, 0)
    info += bytes(info_size - len(info))
    colors = b''.join(bytes(c) + b'\0' for c in (table or []))
    head = b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset)
    data = head + info + colors + bytes(gap) + rows
    return data[:len(data) - cut]


def bit_fields(width, height, info_size, offset, seed):
    """A 32-bit BI_BITFIELDS file of noise, its masks at byte 40 of the info header (red, green
    and blue swapped round) and its rows at `offset`."""
    rng = random.Random(seed)
    rows = bytes(rng.randrange(256) for _ in range(4 * width * height))
    info = struct.pack('<IiiHHIIiiII', info_size, width, height, 1, 32, 3, len(rows), 2835, 2835,
                       0, 0)
    info += struct.pack('<III', 0xFF, 0xFF00, 0xFF0000)
    head = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(rows), 0, 0, offset)
    return head + info + rows


def bit_fields_16(width, height, masks, info_size, seed):
    """A 16-bit BI_BITFIELDS file of noise, its masks at byte 40 of the info header."""
    rng = random.Random(seed)
    stride = (2 * width + 3) // 4 * 4
    rows = bytes(rng.randrange(256) for _ in range(stride * height))
    info = struct.pack('<IiiHHIIiiII', info_size, width, height, 1, 16, 3, len(rows), 2835, 2835,
                       0, 0)
    info += b''.join(struct.pack('<I', m) for m in masks)
    info += bytes(max(0, info_size - len(info)))
    head = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + rows


def run_lengths(width, height, bits, seed, end=True):
    """A BI_RLE8 (bits 8) or BI_RLE4 (bits 4) file whose stream uses every code: runs, lists of
    odd and even length, moves, ends of line, some past the right edge, and the end code unless
    `end` is false (then the stream stops inside a list)."""
    rng = random.Random(seed)
    stream = bytearray()
    for _ in range(height):
        for _ in range(rng.randrange(1, 4)):
            stream += bytes([rng.randrange(1, width + 4), rng.randrange(256)])
            count = rng.randrange(3, 9)
            size = count if bits == 8 else (count + 1) // 2
            stream += bytes([0, count]) + bytes(rng.randrange(256) for _ in range(size))
            stream += bytes(size % 2)
            if rng.randrange(3) == 0:
                stream += bytes([0, 2, rng.randrange(4), rng.randrange(2)])
        stream += bytes([0, 0])
    stream += bytes([0, 1]) if end else bytes([0, 9, 1, 2])
    table = palette(16, seed)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 1 if bits == 8 else 2,
                       len(stream), 2835, 2835, 16, 0)
    offset = 14 + len(info) + 4 * len(table)
    head = b'BM' + struct.pack('<IHHI', offset + len(stream), 0, 0, offset)
    return head + info + b''.join(bytes(c) + b'\0' for c in table) + stream


def palette(n, seed):
    rng = random.Random(seed)
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(n)]


READ = {
    'rgb24_8x8.bmp': bitmap(8, 8, 24),
    'rgb24_9x9_top_down_short_fill.bmp': bitmap(9, 9, 24, top_down=True, cut=1, seed=2),
    'pal8_v5_16_entries_gap.bmp': bitmap(16, 8, 8, info_size=124, table=palette(16, 3), gap=12, seed=3),
    'pal8_1x1.bmp': bitmap(1, 1, 8, table=palette(256, 4), seed=4),
    'signature_only.bmp': b'BM',
    # A 45-byte header ends inside its masks; bfOffBits points at its end, the rows follow both.
    'rgb32_bit_fields_past_a_45_byte_header.bmp': bit_fields(8, 8, 45, 14 + 45, seed=21),
    'pal1_13x9_top_down.bmp': bitmap(13, 9, 1, table=palette(2, 22), top_down=True, seed=22),
    'pal2_os2_64_byte_header.bmp': bitmap(10, 8, 2, info_size=64, table=palette(4, 23), seed=23),
    'pal4_v5_short_table_no_last_fill.bmp': bitmap(13, 8, 4, info_size=124,
                                                   table=palette(11, 24), cut=1, seed=24),
    'rgb16_9x8.bmp': bitmap(9, 8, 16, seed=25),
    'rgb16_565_bit_fields.bmp': bit_fields_16(8, 8, (0xF800, 0x7E0, 0x1F), 40, seed=26),
    'rgba16_4444_v5.bmp': bit_fields_16(8, 8, (0xF00, 0xF0, 0xF, 0xF000), 124, seed=27),
    'rle8_every_code.bmp': run_lengths(13, 9, 8, seed=28),
    'rle4_every_code.bmp': run_lengths(13, 9, 4, seed=29),
    'rle8_cut_in_a_list.bmp': run_lengths(16, 8, 8, seed=30, end=False),
}

RUN = {
    'gba_16x16.bin': b'16 0\n' + bitmap(16, 16, 24, seed=5),
    'one_palette_256.bin': b'1 256\n' + bitmap(8, 8, 8, table=palette(256, 6), seed=6),
    'palettes_of_one.bin': b'256 1\n' + bitmap(24, 8, 24, seed=7),
    'odd_sizes.bin': b'3 5\n' + bitmap(16, 16, 8, info_size=108, table=palette(16, 8), gap=4,
                                      top_down=True, seed=8),
    'cropped.bin': b'-r 4 16\n' + bitmap(9, 17, 24, seed=9),
    'no_whole_tile.bin': b'2 0\n' + bitmap(7, 7, 24, seed=10),
    'flat.bin': b'1 1\n' + bitmap(8, 8, 8, table=[(10, 20, 30)], seed=11),
    # The run fuzzer refines pictures of two tiles at most.
    'refine_gba.bin': b'--refine 16 0\n' + bitmap(16, 8, 24, seed=12),
    'refine_many_palettes.bin': b'-r --refine 64 2\n' + bitmap(16, 8, 24, seed=13),
    'refine_one_palette.bin': b'--refine 1 256\n' + bitmap(8, 16, 8, table=palette(100, 14), seed=14),
    'ordered_budget.bin': b'-d --dither=ordered --max-tiles=5 4 16\n' + bitmap(32, 24, 24, seed=15),
    'refine_none_budget.bin': b'--refine --dither=none --max-tiles=1 2 0\n' + bitmap(16, 8, 24, seed=16),
    'refine_exact.bin': b'--refine 2 4\n' + bitmap(16, 8, 8, table=palette(4, 17), seed=17),
    'sprites.bin': b'--sprites=16x8 3 0\n' + bitmap(40, 17, 24, seed=18),
    'sprites_deduplicated.bin': b'-d --sprites=8x16 --first-tile=4 1 256\n' + bitmap(16, 32, 8, table=palette(30, 19), seed=19),
    'sprites_refined.bin': b'--refine --sprites=8x8 2 0\n' + bitmap(16, 8, 24, seed=20),
    'pal4.bin': b'2 16\n' + bitmap(16, 16, 4, table=palette(16, 31), seed=31),
    'rle8.bin': b'-r 1 256\n' + run_lengths(16, 8, 8, seed=32),
}


# The file output: a count of files, for each what stands at its target and the new length,
# then pairs of a step that fails and the time it fails (see save_files_fuzzer.cpp).
NOTHING, FILE, LINK, DANGLING, FOLDER, FIFO = range(6)
CREATE, WRITE, SYNC, SET_MODE, KEEP_OLD, REPLACE = range(6)
SAVE = {
    'three_new.bin': bytes([2, NOTHING, 10, NOTHING, 0, NOTHING, 63]),
    'replace_all.bin': bytes([2, FILE, 10, LINK, 20, FILE, 30]),
    'second_rename_fails.bin': bytes([2, FILE, 10, NOTHING, 20, LINK, 30, REPLACE, 1]),
    'no_second_name_then_a_rename_fails.bin':
        bytes([2, FILE, 10, FILE, 20, FILE, 30, KEEP_OLD, 0, REPLACE, 2]),
    'write_fails.bin': bytes([1, FILE, 40, NOTHING, 5, WRITE, 1]),
    'sync_and_mode_fail.bin': bytes([1, LINK, 3, FILE, 4, SYNC, 1, SET_MODE, 0]),
    'create_fails.bin': bytes([3, FILE, 1, FILE, 2, FILE, 3, FILE, 4, CREATE, 3]),
    'not_regular.bin': bytes([3, FILE, 1, DANGLING, 2, FOLDER, 3, FIFO, 4]),
}


def main():
    for folder, files in (('read_bitmap', READ), ('run', RUN), ('save_files', SAVE)):
        os.makedirs(os.path.join(HERE, 'seeds', folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(HERE, 'seeds', folder, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
