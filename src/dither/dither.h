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

// The form of a method: as designed, or on the GBA's own 5-bit levels, with which --refine
// shows pictures: there each pixel's 5-bit color goes to the slot of least plain squared
// distance in 5-bit levels, and the diffusion passes on three quarters of every error, rounds
// each correction to the nearest level and keeps corrected colors within the levels, so that a
// large error never runs on across a picture. Ordered dithering has the designed form only.
enum class dither_form { designed, five_bit };

// A method alone means its designed form.
struct dithering {
    constexpr dithering(dither_method m = dither_method::diffusion,
                        dither_form f = dither_form::designed)
        : method(m), form(f) {}

    dither_method method;
    dither_form form;
};

// The tiles dithered as `how` says, transparent pixels (`tile_masks`) slot 0 by every method.
// Ordered and none depend on nothing but each tile's pixels and palette.
std::vector<tile_indices> dither_picture(dithering how, std::span<const tile_pixels> tile_set,
                                         std::int32_t tiles_x, std::int32_t tiles_y,
                                         std::span<const palette> palette_set,
                                         std::span<const std::uint8_t> tile_groups,
                                         palette_layout layout,
                                         std::span<const tile_mask> tile_masks = {});

// One tile dithered as `how` says on its own, with no error coming in from other tiles.
tile_indices dither_tile(dithering how, const tile_pixels& tile, tile_mask mask, const palette& pal,
                         palette_layout layout);

} // namespace vardel
