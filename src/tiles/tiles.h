// Tiles: cutting the picture into 8x8 tiles, grouping the tiles, and a palette for each group.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vardel {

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

// A picture cut into tiles_x x tiles_y tiles, with the transparent pixels of each tile
// (tile_masks empty when every pixel is opaque). The tiles of a frame share one palette: runs of
// frame_tiles tiles in tile order, the last run maybe shorter; 1 where every tile has its own.
struct cut_picture {
    std::vector<tile_pixels> tile_set;
    std::vector<tile_mask> tile_masks;
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    std::size_t frame_tiles = 1;
};

// Several pictures as one: each picture's tiles from the left of the tile rows given to it, a
// row of transparent tiles between two pictures, and transparent tiles right of the narrower
// ones. Error diffusion sends nothing out of a transparent pixel, so dithering the stack shows
// every picture as dithering it alone would. first_rows[i]: the first tile row of picture i.
struct picture_stack {
    cut_picture stacked;
    std::vector<std::int32_t> first_rows;
};

picture_stack stack_pictures(std::span<const cut_picture> pictures);

// The tiles (or the values by tile) of one picture of a stack, from the values of every tile
// of the stack, for a picture of `tiles_x` x `tiles_y` tiles that begins at `first_row`.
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

// The mean color of every frame (runs of frame_tiles tiles in tile order) of all its opaque
// pixels, each level rounded down; black for a frame without any.
std::vector<color6> compute_frame_means(std::span<const tile_pixels> tile_set,
                                        std::span<const tile_mask> tile_masks,
                                        std::size_t frame_tiles);

// The frames' masks as grouping reads them: all_transparent for a frame without an opaque pixel,
// else 0. Empty when tile_masks is.
std::vector<tile_mask> list_frame_masks(std::span<const tile_mask> tile_masks,
                                        std::size_t tile_count, std::size_t frame_tiles);

// The group of every tile, its frame's; and the group of every frame, its first tile's.
std::vector<std::uint8_t> spread_frame_groups(std::span<const std::uint8_t> frame_groups,
                                              std::size_t frame_tiles, std::size_t tile_count);
std::vector<std::uint8_t> gather_frame_groups(std::span<const std::uint8_t> tile_groups,
                                              std::size_t frame_tiles);

// The means of the tiles that show a pixel, in tile order: what the group colors stand for.
std::vector<color6> list_shown_means(std::span<const color6> tile_means,
                                     std::span<const tile_mask> tile_masks);

// The group of every tile: the nearest group color to its mean, the lowest group on a tie. A
// tile whose pixels are all transparent shows no palette and takes group 0.
std::vector<std::uint8_t> assign_tile_groups(std::span<const color6> tile_means,
                                             std::span<const color6> group_colors,
                                             std::span<const tile_mask> tile_masks = {});

// One palette of layout.slots colors per group, reduced from all opaque pixels of the group's
// tiles into the slots from layout.first_color on. Slots that the reduction leaves empty repeat
// the last color it gave, so they are never nearer than that color; a group without tiles keeps
// zeros. A slot 0 kept for transparent pixels holds transparent_color.
std::vector<palette> build_group_palettes(std::span<const tile_pixels> tile_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_cnt,
                                          palette_layout layout,
                                          std::span<const tile_mask> tile_masks = {});

} // namespace vardel
