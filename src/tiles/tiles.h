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

// The mean color of every tile, each level rounded down.
std::vector<color6> compute_tile_means(std::span<const tile_pixels> tile_set);

// The group of every tile: the nearest group color to its mean, the lowest group on a tie.
std::vector<std::uint8_t> assign_tile_groups(std::span<const color6> tile_means,
                                             std::span<const color6> group_colors);

// One palette of slots_for_pal_size(pal_size) colors per group, reduced from all pixels of the
// group's tiles. Slots that the reduction leaves empty repeat the last color it gave, so they
// are never nearer than that color; a group without tiles keeps zeros. With pal_size 0 slot 0
// holds transparent_color.
std::vector<palette> build_group_palettes(std::span<const tile_pixels> tile_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_cnt,
                                          int pal_size);

} // namespace vardel
