// The ditherers: error diffusion across tile borders, ordered dithering tile by tile, and the
// nearest slot alone.
#pragma once

#include "common/common.h"
#include "tiles/tiles.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Dithers the picture's tiles row by row across tile borders, with Floyd-Steinberg weights 7,
// 3, 5 and 1 on error accumulators that wrap modulo 256, to the slots of `layout` from
// layout.first_color on, each tile through its group's palette. Returns the slot of every pixel
// in its tile's palette. A transparent pixel takes slot 0 and passes on no error; the shares sent
// to it are dropped, as those that would leave the picture.
std::vector<tile_indices> dither_tiles(const tiled_picture& picture, const group_palettes& groups,
                                       palette_layout layout);

// How pixels are shown by the slots of their tile's palette: error diffusion across tile
// borders (dither_tiles, the default); ordered dithering, where each tile goes through the same
// threshold pattern, the same mirrored either way, so that equal tiles stay equal and mirrored
// tiles stay mirrored, and a color that the palette holds is shown exactly; or each pixel by its
// nearest slot, with no error carried anywhere.
enum class dither_method { diffusion, ordered, none };

// The form of a method: on 6-bit levels, or on the GBA's own 5-bit levels, with which --refine
// shows pictures: there each pixel's 5-bit color goes to the slot of least plain squared
// distance in 5-bit levels, and the diffusion passes on a quarter of every error, rounds
// each correction to the nearest level and keeps corrected colors within the levels, so that a
// large error never runs on across a picture. For a console of fewer bits (layout.color_bits)
// the 5-bit form works the same on its levels. Ordered dithering has the 6-bit form only.
enum class dither_form { six_bit, five_bit };

// A method alone means its 6-bit form.
struct dithering {
    constexpr dithering(dither_method m = dither_method::diffusion,
                        dither_form f = dither_form::six_bit)
        : method(m), form(f) {}

    dither_method method;
    dither_form form;
};

// The tiles dithered as `how` says, transparent pixels slot 0 by every method. Ordered and none
// depend on nothing but each tile's pixels and palette.
std::vector<tile_indices> dither_picture(dithering how, const tiled_picture& picture,
                                         const group_palettes& groups, palette_layout layout);

// One tile dithered as `how` says on its own, with no error coming in from other tiles.
tile_indices dither_tile(dithering how, const tile_pixels& tile, tile_mask mask, const palette& pal,
                         palette_layout layout);

} // namespace vardel
