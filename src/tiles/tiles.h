// Tiles: cutting the picture into 8x8 tiles, grouping the tiles, and a palette for each group.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vardel {

// A picture seen as its tiles: tiles_x x tiles_y tiles in tile order, and the transparent
// pixels of each (tile_masks empty when every pixel is opaque), which count for nothing. The
// tiles of a frame share one palette: runs of frame_tiles tiles in tile order, the last run maybe
// shorter, each dithered apart from the others; 1 where every tile has its own. Frames stacked
// one above the other, each frame_rows tile rows high, are kept apart by the diffusion itself,
// which sends nothing from a frame's last row into the next frame, as if a row of transparent
// tiles lay between them; with frame_rows 0 the whole picture is one (a stack of other pieces
// has such rows between them).
struct tiled_picture {
    std::span<const tile_pixels> tile_set;
    std::span<const tile_mask> tile_masks;
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    std::size_t frame_tiles = 1;
    std::int32_t frame_rows = 0;

    tile_mask mask_of(std::size_t tile) const { return mask_at(tile_masks, tile); }
    // Frames of one tile each are frames too.
    bool has_frames() const { return frame_tiles > 1 || frame_rows > 0; }
};

// The tiles of a picture, held: what the cutter makes and a stack of pictures is.
struct cut_picture {
    std::vector<tile_pixels> tile_set;
    std::vector<tile_mask> tile_masks;
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    std::size_t frame_tiles = 1;
    std::int32_t frame_rows = 0;

    tiled_picture view() const {
        return {tile_set, tile_masks, tiles_x, tiles_y, frame_tiles, frame_rows};
    }
};

// Cuts the top-left (biWidth / 8) x (biHeight / 8) tiles out of bottom-up pixel rows, every
// level reduced to 6 bits; the columns and rows left over belong to no tile. 8-bit pixels are
// looked up in the 1024-byte color table, which 24- and 32-bit pictures do without.
std::vector<tile_pixels> cut_tiles(std::span<const std::uint8_t> pixels,
                                   const BITMAPINFOHEADER& info_header,
                                   std::span<const std::uint8_t> color_table);

// The transparent pixels of the same tiles: alpha below 128 in a 32-bit picture, and every
// pixel of exactly the 8-bit color `key` (0xRRGGBB) in any picture. Empty when no pixel of the
// tiles is transparent.
std::vector<tile_mask> cut_tile_masks(std::span<const std::uint8_t> pixels,
                                      const BITMAPINFOHEADER& info_header,
                                      std::span<const std::uint8_t> color_table,
                                      std::optional<std::uint32_t> key);

// The picture's tiles and their transparent pixels (cut_tiles, cut_tile_masks); the picture is
// released as soon as they are cut.
cut_picture cut_bitmap(bitmap&& image, std::optional<std::uint32_t> key);

// Pieces of pictures as one picture: piece i (x, y, width and height in tiles, of picture
// `source`) from the left of the tile rows given to it, from first_rows[i] on, a row of
// transparent tiles between two pieces, and transparent tiles right of the narrower ones. Error
// diffusion sends nothing out of a transparent pixel, so dithering the stack shows every piece
// as dithering it alone would.
struct stack_piece {
    std::size_t source = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t tiles_x = 0, tiles_y = 0;
};

struct picture_stack {
    cut_picture stacked;
    std::vector<std::int32_t> first_rows;
};

picture_stack stack_pieces(std::span<const tiled_picture> sources,
                           std::span<const stack_piece> pieces);

// Whole pictures stacked, each a piece of its own.
picture_stack stack_pictures(std::span<const cut_picture> pictures);

// The tiles (or the values by tile) of one piece of a stack, from the values of every tile of
// the stack, for a piece of `tiles_x` x `tiles_y` tiles that begins at `first_row`.
template <class value>
std::vector<value> take_from_stack(std::span<const value> stack_values, std::int32_t stack_tiles_x,
                                   std::int32_t first_row, std::int32_t tiles_x,
                                   std::int32_t tiles_y) {
    std::vector<value> values;
    values.reserve(static_cast<std::size_t>(tiles_x) * static_cast<std::size_t>(tiles_y));
    for (std::int32_t ty = 0; ty < tiles_y; ++ty) {
        const auto row = stack_values.begin() + static_cast<std::ptrdiff_t>(first_row + ty) *
                                                    static_cast<std::ptrdiff_t>(stack_tiles_x);
        values.insert(values.end(), row, row + tiles_x);
    }
    return values;
}

// The mean color of every tile, each level rounded down; of its opaque pixels only where
// `tile_masks` (empty: none is transparent) marks some transparent, black for a tile without any.
std::vector<color6> compute_tile_means(std::span<const tile_pixels> tile_set,
                                       std::span<const tile_mask> tile_masks = {});

// The group of every tile: the nearest group color to its mean, the lowest group on a tie. A
// tile whose pixels are all transparent shows no palette and takes group 0.
std::vector<std::uint8_t> assign_tile_groups(std::span<const color6> tile_means,
                                             std::span<const color6> group_colors,
                                             std::span<const tile_mask> tile_masks = {});

// One palette of layout.slots colors per group, reduced from all opaque pixels of the group's
// tiles into the slots from layout.first_color on. Slots that the reduction leaves empty repeat
// the last color it gave, so they are never nearer than that color; a group without tiles keeps
// zeros. A slot 0 kept for transparent pixels holds transparent_color. With fewer color bits than
// the GBA's, each color takes the level of its console step (snap_color).
std::vector<palette> build_group_palettes(std::span<const tile_pixels> tile_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_cnt,
                                          palette_layout layout,
                                          std::span<const tile_mask> tile_masks = {});

// The unrefined groups and palettes: the tile means (of frames of several tiles, the means of
// all their pixels) reduced to pal_cnt group colors, every tile (frame) in the group of the
// nearest, and one palette built per group.
group_palettes group_tiles(const tiled_picture& picture, int pal_cnt, palette_layout layout);

// The group of every tile, its frame's; and the group of every frame, its first tile's.
std::vector<std::uint8_t> spread_frame_groups(std::span<const std::uint8_t> frame_groups,
                                              std::size_t frame_tiles, std::size_t tile_count);
std::vector<std::uint8_t> gather_frame_groups(std::span<const std::uint8_t> tile_groups,
                                              std::size_t frame_tiles);

} // namespace vardel
