// The error that --refine answers to: what the GBA shows against the picture.
#include "refine/refine.h"

namespace vardel {
namespace {

std::uint64_t squared_5bit_difference(color6 a, color6 b) {
    const int blue = (a.blue >> 1) - (b.blue >> 1);
    const int green = (a.green >> 1) - (b.green >> 1);
    const int red = (a.red >> 1) - (b.red >> 1);
    return static_cast<std::uint64_t>(blue * blue + green * green + red * red);
}

} // namespace

std::uint64_t measure_dithered_error(std::span<const tile_pixels> tile_set,
                                     const group_palettes& groups,
                                     std::span<const tile_indices> index_tiles) {
    std::uint64_t error = 0;
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        const palette& pal = groups.palette_set[groups.tile_groups[t]];
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            error += squared_5bit_difference(tile_set[t][o], pal[index_tiles[t][o]]);
    }
    return error;
}

} // namespace vardel
