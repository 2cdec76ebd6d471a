// The error that --refine answers to: what the GBA shows against the picture, for the whole
// picture and for one tile dithered on its own.
#include "refine/refine_steps.h"

namespace vardel {
namespace {

// The squared difference of two colors at the console's levels (console_level).
std::uint32_t squared_5bit_difference(color6 a, color6 b, int bits) {
    const int blue = console_level(a.blue, bits) - console_level(b.blue, bits);
    const int green = console_level(a.green, bits) - console_level(b.green, bits);
    const int red = console_level(a.red, bits) - console_level(b.red, bits);
    return static_cast<std::uint32_t>(blue * blue + green * green + red * red);
}

// The error of the opaque pixels of one tile shown through `pal`.
std::uint32_t measure_tile(const tile_pixels& tile, tile_mask mask, const palette& pal,
                           const tile_indices& slots, int color_bits) {
    std::uint32_t total = 0;
    if (mask == 0) { // as most tiles are: no test per pixel
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            total += squared_5bit_difference(tile[o], pal[slots[o]], color_bits);
        return total;
    }
    for (std::size_t o = 0; o < pixels_per_tile; ++o)
        if (((mask >> o) & 1) == 0)
            total += squared_5bit_difference(tile[o], pal[slots[o]], color_bits);
    return total;
}

} // namespace

std::uint32_t refine::measure_tile_alone(const tile_pixels& tile, tile_mask mask,
                                         const tile_inflow& inflow, const palette& pal,
                                         slot_search& search, dither_method method) {
    return measure_tile(tile, mask, pal, dither_tile_by(method, tile, mask, inflow, pal, search),
                        search.color_bits);
}

std::uint64_t measure_dithered_error(const tiled_picture& picture, const group_palettes& groups,
                                     std::span<const tile_indices> index_tiles, int color_bits) {
    std::uint64_t error = 0;
    for (std::size_t t = 0; t < picture.tile_set.size(); ++t)
        error +=
            measure_tile(picture.tile_set[t], picture.mask_of(t),
                         groups.palette_set[groups.tile_groups[t]], index_tiles[t], color_bits);
    return error;
}

group_palettes put_backdrop_in_slot_zero(group_palettes groups) {
    for (palette& p : groups.palette_set)
        if (!p.empty() && !groups.palette_set[0].empty()) p[0] = groups.palette_set[0][0];
    return groups;
}

std::uint64_t measure_error_on_the_gba(const tiled_picture& picture, const group_palettes& groups,
                                       std::span<const tile_indices> index_tiles,
                                       palette_layout layout) {
    if (!shares_backdrop(layout, groups.palette_set.size()))
        return measure_dithered_error(picture, groups, index_tiles, layout.color_bits);
    return measure_dithered_error(picture, put_backdrop_in_slot_zero(groups), index_tiles,
                                  layout.color_bits);
}

dithered_groups dither_groups(const tiled_picture& p, group_palettes groups, palette_layout layout,
                              dithering how, bool keep_errors) {
    dithered_groups d{std::move(groups), {}, 0, {}};
    // Only the diffusion passes errors on from tile to tile.
    d.index_tiles = how.method == dither_method::diffusion && keep_errors
                        ? dither_tiles_keeping_errors(p, d.groups, layout, d.passed_on, how.form)
                        : dither_picture(how, p, d.groups, layout);
    d.error = measure_dithered_error(p, d.groups, d.index_tiles, layout.color_bits);
    return d;
}

} // namespace vardel
