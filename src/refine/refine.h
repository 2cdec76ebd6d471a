// Refining the tile groups and their palettes (--refine): tiles move to the group whose palette
// serves them best and palette colors move to the mean of the pixels they serve, over and over.
#pragma once

#include "common/common.h"
#include "dither/dither.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// The group of each tile, and the palette of each group.
struct group_palettes {
    std::vector<std::uint8_t> tile_groups;
    std::vector<palette> palette_set;
};

// Groups and palettes with the tiles dithered through them.
struct refined_groups {
    group_palettes groups;
    std::vector<tile_indices> index_tiles;
};

// Refines `start`, the groups and palettes built from the picture's tile means, for the picture
// dithered by `method`, and dithers the tiles_x x tiles_y tiles so through the result. Keeps
// `start` unless a refinement shows the picture with strictly less error
// (measure_dithered_error). The result depends on nothing but the arguments.
refined_groups refine_picture(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                              std::int32_t tiles_y, group_palettes start, int pal_size,
                              dither_method method = dither_method::diffusion);

// The squared error of dithered tiles against the picture, both cut to the GBA's 5-bit levels:
// the sum over every pixel and channel of (picture level / 2 - shown level / 2)^2.
std::uint64_t measure_dithered_error(std::span<const tile_pixels> tile_set,
                                     const group_palettes& groups,
                                     std::span<const tile_indices> index_tiles);

} // namespace vardel
