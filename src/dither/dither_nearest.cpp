// Every pixel shown by its nearest slot, with no error carried to any other pixel.
#include "dither/diffusion_forms.h"
#include "dither/each_tile.h"

namespace vardel {

// Gives each opaque pixel the slot that the search finds for its own color, so equal tiles under
// one palette and mask come out equal; the picture-wide function runs the single-tile one through
// dither_each.
tile_indices dither_tile_nearest(const tile_pixels& tile, tile_mask mask, slot_search& search) {
    return diffusion_detail::with_form(search.form, search.color_bits, [&](auto form) {
        using Form = decltype(form);
        return slot_search_detail::with_search_measured<typename Form::measure>(
            search, [&](auto find) {
                tile_indices slots;
                // Bit o of the mask marks pixel o transparent: it takes slot 0 without a search. A
                // sum of 0 corrects nothing, since (0 + 32) >> 6 is 0, so adjust only brings the
                // level to the form's scale.
                for (std::size_t o = 0; o < pixels_per_tile; ++o)
                    slots[o] =
                        ((mask >> o) & 1) != 0
                            ? 0
                            : static_cast<std::uint8_t>(find({Form::adjust(tile[o].blue, 0),
                                                              Form::adjust(tile[o].green, 0),
                                                              Form::adjust(tile[o].red, 0)}));
                return slots;
            });
    });
}

std::vector<tile_indices> dither_nearest(const tiled_picture& picture, const group_palettes& groups,
                                         palette_layout layout, dither_form form) {
    // The 1 matches the single search per pixel, where ordered dithering passes 16.
    return each_tile_detail::dither_each(
        picture, groups, layout, form, 1,
        [](const tile_pixels& tile, tile_mask mask, const palette&, slot_search& search) {
            return dither_tile_nearest(tile, mask, search);
        });
}

} // namespace vardel
