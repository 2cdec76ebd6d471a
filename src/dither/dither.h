// The error-diffusion ditherer.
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

} // namespace vardel
