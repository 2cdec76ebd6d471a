// Every pixel shown by its nearest slot, with no error carried to any other pixel.
#include "dither/each_tile.h"

namespace vardel {

tile_indices dither_tile_nearest(const tile_pixels& tile, slot_search& search) {
    return slot_search_detail::with_search_for(search, [&](auto find) {
        tile_indices slots;
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            slots[o] = static_cast<std::uint8_t>(find({tile[o].blue, tile[o].green, tile[o].red}));
        return slots;
    });
}

std::vector<tile_indices> dither_nearest(std::span<const tile_pixels> tile_set,
                                         std::span<const palette> palette_set,
                                         std::span<const std::uint8_t> tile_groups, int pal_size) {
    return each_tile_detail::dither_each(
        tile_set, palette_set, tile_groups, pal_size, 1,
        [](const tile_pixels& tile, const palette&, slot_search& search) {
            return dither_tile_nearest(tile, search);
        });
}

} // namespace vardel
