// The error that --refine answers to: what the GBA shows against the picture, for the whole
// picture and for one tile dithered on its own.
#include "refine/refine_steps.h"

namespace vardel {
namespace {

std::uint32_t squared_5bit_difference(color6 a, color6 b) {
    const int blue = (a.blue >> 1) - (b.blue >> 1);
    const int green = (a.green >> 1) - (b.green >> 1);
    const int red = (a.red >> 1) - (b.red >> 1);
    return static_cast<std::uint32_t>(blue * blue + green * green + red * red);
}

} // namespace

std::uint32_t refine::measure_tile_alone(const tile_pixels& tile, const tile_inflow& inflow,
                                         const palette& pal, slot_search& search,
                                         dither_method method) {
    const tile_indices slots = dither_tile_by(method, tile, inflow, pal, search);
    std::uint32_t total = 0;
    for (std::size_t o = 0; o < pixels_per_tile; ++o)
        total += squared_5bit_difference(tile[o], pal[slots[o]]);
    return total;
}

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

dithered_groups dither_groups(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                              std::int32_t tiles_y, group_palettes groups, int pal_size,
                              dither_method method, bool keep_errors) {
    dithered_groups d{std::move(groups), {}, 0, {}};
    // Only the diffusion passes errors on from tile to tile.
    d.index_tiles =
        method != dither_method::diffusion
            ? dither_picture(method, tile_set, tiles_x, tiles_y, d.groups.palette_set,
                             d.groups.tile_groups, pal_size)
        : keep_errors ? dither_tiles_keeping_errors(tile_set, tiles_x, tiles_y,
                                                    d.groups.palette_set, d.groups.tile_groups,
                                                    pal_size, d.passed_on)
                      : dither_tiles(tile_set, tiles_x, tiles_y, d.groups.palette_set,
                                     d.groups.tile_groups, pal_size);
    d.error = measure_dithered_error(tile_set, d.groups, d.index_tiles);
    return d;
}

} // namespace vardel
