// The ditherers: error diffusion across tile borders, ordered dithering tile by tile, and the
// nearest slot alone.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Dithers the tiles_x x tiles_y tiles row by row across tile borders, with Floyd-Steinberg
// weights 7, 3, 5 and 1 on error accumulators that wrap modulo 256. Returns the slot of every
// pixel in its tile's palette.
std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups, int pal_size);

// How pixels are shown by the slots of their tile's palette: error diffusion across tile
// borders (dither_tiles, the default); ordered dithering, where each tile goes through the same
// threshold pattern, the same mirrored either way, so that equal tiles stay equal and mirrored
// tiles stay mirrored, and a color that the palette holds is shown exactly; or each pixel by its
// nearest slot, with no error carried anywhere.
enum class dither_method { diffusion, ordered, none };

// The tiles dithered by `method`. Ordered and none depend on nothing but each tile's pixels
// and palette.
std::vector<tile_indices> dither_picture(dither_method method,
                                         std::span<const tile_pixels> tile_set,
                                         std::int32_t tiles_x, std::int32_t tiles_y,
                                         std::span<const palette> palette_set,
                                         std::span<const std::uint8_t> tile_groups, int pal_size);

// One tile dithered by `method` on its own, with no error coming in from other tiles.
tile_indices dither_tile(dither_method method, const tile_pixels& tile, const palette& pal,
                         int pal_size);

} // namespace vardel
