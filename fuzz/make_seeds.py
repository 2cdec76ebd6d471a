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
    """A bitmap file of noise. `table` lists the entries written (8-bit only)."""
    rng = random.Random(seed)
    entries = len(table) if table is not None else 0
    stride = (width * bits // 8 + 3) // 4 * 4
    offset = 14 + info_size + 4 * entries + gap
    rows = bytearray()
    for _ in range(height):
        row = bytes(rng.randrange(entries if bits == 8 else 256) for _ in range(width * bits // 8))
        rows += row + bytes(stride - len(row))
    info = struct.pack('<IiiHHIIiiII', info_size, width, -height if top_down else height, 1, bits,
                       0, len(rows), 2835, 2835, 0 if entries == 256 else entries, 0)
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
