#!/usr/bin/env python3
"""Makes the pictures of the example project (examples/project) from the bundled ones, with the
standard library.

    make_example_project.py IMAGES PROJECT   writes PROJECT/backgrounds/sky.png, hills.png,
                                             PROJECT/hud.png, PROJECT/worldmap.png and
                                             PROJECT/sprites/hero.png from IMAGES/screen24.bmp,
                                             pixelart8.bmp and sheet_pixelart.png

- sky.png: screen24.bmp as it is (240x160), the far layer.
- hills.png: pixelart8.bmp (240x160) with its white sky transparent, the near layer.
- hud.png: a bar of 240x24 across the top of the screen: a row of the pixel art's wood and stone
  blocks, 16x16 each, on the left and right, transparent between them and below.
- worldmap.png: the pixel art repeated over 256x256, for an affine background.
- hero.png: sheet_pixelart.png as it is (8 frames of 32x32).
"""
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from write_png import RGB, RGBA, encode_png, read_bmp  # noqa: E402


def read_rgb(path):
    """A picture as rows of (red, green, blue) from the top."""
    width, height, rows, table = read_bmp(path)
    if table:
        return [[table[i] for i in row] for row in rows]
    return [[tuple(row[3 * x:3 * x + 3]) for x in range(width)] for row in rows]


def write(path, rows, alpha=None):
    """rows of (red, green, blue); alpha, where given, a 0 or 255 per pixel."""
    path.parent.mkdir(parents=True, exist_ok=True)
    width, height = len(rows[0]), len(rows)
    if alpha is None:
        flat = [[c for p in row for c in p] for row in rows]
        path.write_bytes(encode_png(width, height, RGB, 8, flat))
        return
    flat = [[c for x, p in enumerate(row) for c in (*p, alpha[y][x])] for y, row in enumerate(rows)]
    path.write_bytes(encode_png(width, height, RGBA, 8, flat))


def is_cloud(color):
    """The pixel art's sky: its near-white cloud texture."""
    return min(color) >= 0xD8 and max(color) - min(color) <= 0x18


def main(images, project):
    sky = read_rgb(images / "screen24.bmp")
    art = read_rgb(images / "pixelart8.bmp")
    write(project / "backgrounds" / "sky.png", sky)
    write(project / "backgrounds" / "hills.png", art,
          [[0 if is_cloud(p) else 255 for p in row] for row in art])
    # Blocks of 16x16 from the art: the stone ledge at (32, 16) and the hut's wood at (128, 48).
    blocks = [(32, 16), (128, 48)]
    hud, hud_alpha = [], []
    for y in range(24):
        row, alpha = [], []
        for x in range(240):
            block = x // 16
            shown = y < 16 and (block < 5 or block >= 12)
            left, top = blocks[block % 2]
            row.append(art[top + y % 16][left + x % 16] if shown else (0, 0, 0))
            alpha.append(255 if shown else 0)
        hud.append(row)
        hud_alpha.append(alpha)
    write(project / "hud.png", hud, hud_alpha)
    write(project / "worldmap.png", [[art[y % 160][x % 240] for x in range(256)] for y in range(256)])
    (project / "sprites").mkdir(parents=True, exist_ok=True)
    shutil.copyfile(images / "sheet_pixelart.png", project / "sprites" / "hero.png")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(Path(sys.argv[1]), Path(sys.argv[2]))
