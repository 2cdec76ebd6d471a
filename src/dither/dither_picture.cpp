// The picture, or one tile, dithered by the method and in the form the run asks for.
#include "dither/dither_steps.h"

namespace vardel {

// Dispatches on the method; the form reaches only the nearest-slot and diffusion calls, so ordered
// dithering gives the same slots whatever how.form says.
std::vector<tile_indices> dither_picture(dithering how, const tiled_picture& picture,
                                         const group_palettes& groups, palette_layout layout) {
    switch (how.method) {
    case dither_method::ordered:
        return dither_ordered(picture, groups, layout);
    case dither_method::none:
        return dither_nearest(picture, groups, layout, how.form);
    case dither_method::diffusion:
        break;
    }
    // Diffusion leaves the switch to end here, so a method value outside the enumerators also
    // returns a result.
    return diffuse_tiles(how.form, picture, groups, layout);
}

// `search` must have been prepared from `pal`: diffusion finds a slot in the one and measures the
// error passed on against that slot's color in the other.
tile_indices dither_tile_by(dither_method method, const tile_pixels& tile, tile_mask mask,
                            const tile_inflow& inflow, const palette& pal, slot_search& search) {
    switch (method) {
    case dither_method::ordered:
        return dither_tile_ordered(tile, mask, pal, search);
    case dither_method::none:
        return dither_tile_nearest(tile, mask, search);
    case dither_method::diffusion:
        break;
    }
    return dither_tile_alone(tile, mask, inflow, pal, search);
}

tile_indices dither_tile(dithering how, const tile_pixels& tile, tile_mask mask, const palette& pal,
                         palette_layout layout) {
    // Ordered with the 5-bit form still gets a 6-bit search, matching dither_picture, which passes
    // ordered no form.
    const dither_form form = how.method == dither_method::ordered ? dither_form::six_bit : how.form;
    slot_search search = prepare_slot_search(pal, layout, pixels_per_tile, form);
    // Zero inflow: under diffusion, edge pixels start without their neighbours' error, so slots
    // can differ from the whole picture's walk.
    return dither_tile_by(how.method, tile, mask, tile_inflow{}, pal, search);
}

} // namespace vardel
