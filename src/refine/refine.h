// Refining the tile groups and their palettes (--refine): tiles move to the group whose palette
// serves them best and palette colors move to the mean of the pixels they serve, over and over.
#pragma once

#include "common/common.h"
#include "dither/dither.h"
#include "tiles/tiles.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// How --refine shows pictures: by `method` in its 5-bit form, where it has one.
constexpr dithering dithering_for_refine(dither_method method) {
    return {method,
            method == dither_method::ordered ? dither_form::six_bit : dither_form::five_bit};
}

// The groups as the GBA shows them where it shows the backdrop in every slot 0
// (shows_backdrop_in_slot_zero): the first palette's slot 0 in every slot 0.
group_palettes put_backdrop_in_slot_zero(group_palettes groups);

// measure_dithered_error of what the GBA shows: in the layouts above, with the backdrop in every
// slot 0.
std::uint64_t measure_error_on_the_gba(const tiled_picture& picture, const group_palettes& groups,
                                       std::span<const tile_indices> index_tiles,
                                       palette_layout layout);

// Refines `start`, the groups and palettes built from the picture's tile means, and dithers the
// tiles through the result as --refine shows pictures dithered by `method`. In the layouts where
// the GBA shows the backdrop in every slot 0, every refined palette holds the backdrop there, so
// that the preview shows what the GBA shows. Keeps `start`, dithered by `method` in the 6-bit
// form, unless a refinement shows the picture with strictly less error (measure_dithered_error)
// and no less similarity (measure_similarity), both judged on what the GBA shows (on a console
// that draws slot 0, as it is). Errors and similarity are measured at layout.color_bits.
// Palettes keep
// `layout`. The result depends on nothing but the arguments.
converted_tiles refine_picture(const tiled_picture& picture, group_palettes start,
                               palette_layout layout,
                               dither_method method = dither_method::diffusion);

// Gives every tile the palette of `palette_set` that shows it best, the palettes kept as they
// are, and dithers the tiles by `method` through them: each tile to the palette nearest to its
// pixels (the least squared error of each to its nearest color); with `refine` the tiles move
// further where the dithered picture shows them with less error, and a picture whose every
// tile's colors (as the GBA shows them) lie in one palette is shown exactly. With `gba_levels` the
// palettes hold GBA colors at even 6-bit levels (2c for the GBA's c), and a level may take the odd
// one of its GBA step (2c + 1) where the picture shows better so: the GBA colors stay exactly the
// same.
converted_tiles assign_fixed_palettes(const tiled_picture& picture,
                                      std::vector<palette> palette_set, palette_layout layout,
                                      bool refine, bool gba_levels,
                                      dither_method method = dither_method::diffusion);

// The squared error of dithered tiles against the picture, both cut to the GBA's 5-bit levels:
// the sum over every opaque pixel and channel of (picture level / 2 - shown level / 2)^2; on a
// console of fewer color bits, cut to its levels.
std::uint64_t measure_dithered_error(const tiled_picture& picture, const group_palettes& groups,
                                     std::span<const tile_indices> index_tiles,
                                     int color_bits = gba_color_bits);

// The mean structural similarity of dithered tiles to the picture, both cut to the GBA's 5-bit
// levels and taken as 8-bit levels (8 times those): the mean over every window of 7x7 pixels
// within the tiles and over the three channels of (2 mx my + c1)(2 cxy + c2) / ((mx^2 + my^2 +
// c1)(vx + vy + c2)), with the windows' means, sample variances and covariance, c1 = (0.01 *
// 255)^2 and c2 = (0.03 * 255)^2, as scikit-image's structural_similarity takes them by default.
// Transparent pixels count as shown exactly. 1 when no window fits. Integer sums and a fixed
// order make it the same on every machine. On a console of fewer color bits, at its levels taken
// as 8-bit ones (a step of 16 or 32).
double measure_similarity(const tiled_picture& picture, const group_palettes& groups,
                          std::span<const tile_indices> index_tiles,
                          int color_bits = gba_color_bits);

} // namespace vardel
