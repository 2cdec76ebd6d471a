// The ditherers: error diffusion across tile borders, ordered dithering tile by tile, and the
// nearest slot alone.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Dithers the tiles_x x tiles_y tiles row by row across tile borders, with Floyd-Steinberg
// weights 7, 3, 5 and 1 on error accumulators that wrap modulo 256, to the slots of `layout`
// from layout.first_color on. Returns the slot of every pixel in its tile's palette. A
// transparent pixel (`tile_masks`, empty when none is) takes slot 0 and passes on no error;
// the shares sent to it are dropped, as those that would leave the picture.
std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups,
                                       palette_layout layout,
                                       std::span<const tile_mask> tile_masks = {});

// How pixels are shown by the slots of their tile's palette: error diffusion across tile
// borders (dither_tiles, the default); ordered dithering, where each tile goes through the same
// threshold pattern, the same mirrored either way, so that equal tiles stay equal and mirrored
// tiles stay mirrored, and a color that the palette holds is shown exactly; or each pixel by its
// nearest slot, with no error carried anywhere.
enum class dither_method { diffusion, ordered, none };

// The tiles dithered by `method`, transparent pixels (`tile_masks`) slot 0 by every method.
// Ordered and none depend on nothing but each tile's pixels and palette.
std::vector<tile_indices> dither_picture(dither_method method,
                                         std::span<const tile_pixels> tile_set,
                                         std::int32_t tiles_x, std::int32_t tiles_y,
                                         std::span<const palette> palette_set,
                                         std::span<const std::uint8_t> tile_groups,
                                         palette_layout layout,
                                         std::span<const tile_mask> tile_masks = {});

// One tile dithered by `method` on its own, with no error coming in from other tiles.
tile_indices dither_tile(dither_method method, const tile_pixels& tile, tile_mask mask,
                         const palette& pal, palette_layout layout);

} // namespace vardel
