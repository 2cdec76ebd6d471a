// How well one tile dithered on its own shows it.
#include "refine/refine_steps.h"

namespace vardel::refine {
namespace {

// The shift drops each level's low bit before comparing, so 20 against 21 costs nothing and 20
// against 22 costs 1; levels of 0..63 give at most 3 * 31 * 31 = 2883.
std::uint32_t squared_5bit_difference(color6 a, color6 b) {
    const int blue = (a.blue >> 1) - (b.blue >> 1);
    const int green = (a.green >> 1) - (b.green >> 1);
    const int red = (a.red >> 1) - (b.red >> 1);
    return static_cast<std::uint32_t>(blue * blue + green * green + red * red);
}

} // namespace

std::uint32_t measure_tile_alone(const tile_pixels& tile, const tile_inflow& inflow,
                                 const palette& pal, slot_search& search) {
    const tile_indices slots = dither_tile_alone(tile, inflow, pal, search);
    std::uint32_t total = 0;
    // The inflow only sways which slots are chosen: the error is taken against the tile's own
    // pixels, and with no mask here every pixel counts.
    for (std::size_t o = 0; o < pixels_per_tile; ++o)
        total += squared_5bit_difference(tile[o], pal[slots[o]]);
    return total;
}

} // namespace vardel::refine
