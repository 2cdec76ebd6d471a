#!/usr/bin/env python3
"""Makes the sprite sheets of tests/images from the bundled pictures, with the standard library.

    make_sprite_sheets.py IMAGES   writes IMAGES/sheet_pixelart.png and IMAGES/sheet_photo.png
                                   from IMAGES/pixelart8.bmp and IMAGES/photo512.bmp

Each sheet holds 8 frames, 4 in a row: parts of the picture, opaque within an ellipse that differs
from frame to frame and transparent around it (RGBA PNG). sheet_pixelart.png has frames of 32x32
from single textures of the pixel art (each frame within 15 colors), the last four repeating the
first four mirrored left-right, top-bottom, both ways and as they are; sheet_photo.png has 8
different parts of the photograph, 64x64 each.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from write_png import RGBA, encode_png, read_bmp  # noqa: E402

# Top-left corners of the parts of each picture.
PIXELART_PARTS = [(32, 16), (128, 48), (0, 64), (64, 48)]
PHOTO_PARTS = [(100, 60), (150, 130), (300, 60), (330, 240), (380, 300), (20, 300), (200, 380), (420, 180)]


def read_rgb(path):
    """A picture as rows of (red, green, blue) from the top."""
    width, height, rows, table = read_bmp(path)
    if table:
        return [[table[i] for i in row] for row in rows]
    return [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in rows]


def inside(frame, x, y, size):
    """Whether pixel (x, y) of a frame lies within its ellipse."""
    half = size / 2
    rx, ry = half - 1 - (frame % 3) * 2, half - 1 - (frame % 2) * 3
    cx, cy = half - 0.5 + (frame % 4) - 1.5, half - 0.5
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def write_sheet(path, picture, parts, size, mirrored):
    """8 frames of size x size, 4 a row; with `mirrored` frames 4-7 repeat 0-3 mirrored."""
    width, height = 4 * size, 2 * size
    rows = [[0] * (4 * width) for _ in range(height)]
    for frame in range(8):
        part, flip_x, flip_y = frame, False, False
        if mirrored and frame >= 4:
            part = frame - 4
            flip_x, flip_y = part in (0, 2), part in (1, 2)
        left, top = parts[part]
        for y in range(size):
            for x in range(size):
                sx, sy = size - 1 - x if flip_x else x, size - 1 - y if flip_y else y
                red, green, blue = picture[top + sy][left + sx]
                alpha = 255 if inside(part, sx, sy, size) else 0
                at = 4 * ((frame % 4) * size + x)
                rows[(frame // 4) * size + y][at:at + 4] = [red, green, blue, alpha]
    Path(path).write_bytes(encode_png(width, height, RGBA, 8, rows))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = Path(sys.argv[1])
    write_sheet(images / "sheet_pixelart.png", read_rgb(images / "pixelart8.bmp"), PIXELART_PARTS, 32, True)
    write_sheet(images / "sheet_photo.png", read_rgb(images / "photo512.bmp"), PHOTO_PARTS, 64, False)
