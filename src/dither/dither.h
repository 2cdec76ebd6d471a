// The error-diffusion ditherer.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// A color corrected by the error carried in: levels may leave 0..63 (they stay in -8..70).
struct adjusted_color {
    std::int32_t blue = 0;
    std::int32_t green = 0;
    std::int32_t red = 0;
};

// The ditherer's weighted distance between an adjusted color and a palette color.
std::int32_t dither_distance(adjusted_color a, color6 p);

// The candidate slot of `pal` nearest to `a`, the lowest slot on a tie. pal_size 0 searches
// slots 1..15 (slot 0 is transparent), any other pal_size slots 0..pal_size - 1.
int find_nearest_slot(adjusted_color a, std::span<const color6> pal, int pal_size);

// Dithers the tiles_x x tiles_y tiles row by row across tile borders, with Floyd-Steinberg
// weights 7, 3, 5 and 1 on error accumulators that wrap modulo 256. Returns the slot of every
// pixel in its tile's palette.
std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups, int pal_size);

} // namespace vardel
