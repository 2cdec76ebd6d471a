// The picture, or one tile, dithered by the method the run asks for.
#include "dither/dither_steps.h"

namespace vardel {

std::vector<tile_indices> dither_picture(dither_method method,
                                         std::span<const tile_pixels> tile_set,
                                         std::int32_t tiles_x, std::int32_t tiles_y,
                                         std::span<const palette> palette_set,
                                         std::span<const std::uint8_t> tile_groups, int pal_size) {
    switch (method) {
    case dither_method::ordered:
        return dither_ordered(tile_set, palette_set, tile_groups, pal_size);
    case dither_method::none:
        return dither_nearest(tile_set, palette_set, tile_groups, pal_size);
    case dither_method::diffusion:
        break;
    }
    return dither_tiles(tile_set, tiles_x, tiles_y, palette_set, tile_groups, pal_size);
}

tile_indices dither_tile_by(dither_method method, const tile_pixels& tile,
                            const tile_inflow& inflow, const palette& pal, slot_search& search) {
    switch (method) {
    case dither_method::ordered:
        return dither_tile_ordered(tile, pal, search);
    case dither_method::none:
        return dither_tile_nearest(tile, search);
    case dither_method::diffusion:
        break;
    }
    return dither_tile_alone(tile, inflow, pal, search);
}

tile_indices dither_tile(dither_method method, const tile_pixels& tile, const palette& pal,
                         int pal_size) {
    slot_search search = prepare_slot_search(pal, pal_size, pixels_per_tile);
    return dither_tile_by(method, tile, tile_inflow{}, pal, search);
}

} // namespace vardel
