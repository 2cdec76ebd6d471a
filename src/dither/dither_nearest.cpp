// Every pixel shown by its nearest slot, with no error carried to any other pixel.
#include "dither/each_tile.h"

namespace vardel {

tile_indices dither_tile_nearest(const tile_pixels& tile, tile_mask mask, slot_search& search) {
    return slot_search_detail::with_search_for(search, [&](auto find) {
        tile_indices slots;
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            slots[o] = ((mask >> o) & 1) != 0
                           ? 0
                           : static_cast<std::uint8_t>(
                                 find({tile[o].blue, tile[o].green, tile[o].red}));
        return slots;
    });
}

std::vector<tile_indices> dither_nearest(std::span<const tile_pixels> tile_set,
                                         std::span<const palette> palette_set,
                                         std::span<const std::uint8_t> tile_groups,
                                         palette_layout layout,
                                         std::span<const tile_mask> tile_masks) {
    return each_tile_detail::dither_each(
        tile_set, tile_masks, palette_set, tile_groups, layout, 1,
        [](const tile_pixels& tile, tile_mask mask, const palette&, slot_search& search) {
            return dither_tile_nearest(tile, mask, search);
        });
}

} // namespace vardel
