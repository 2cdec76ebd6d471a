// One tile dithered on its own, as the walk dithers it when the same error comes in.
#include "dither/diffusion_forms.h"

namespace vardel {
namespace {

// The tile's accumulators with a column either side and a row below, where the shares meant for
// other tiles fall and are forgotten, so that no pixel tests where it lies.
constexpr std::size_t padded_width = tile_size + 2;
constexpr std::size_t padded_pixels = padded_width * (tile_size + 1);

constexpr std::size_t padded_place(std::size_t x, std::size_t y) {
    return 3 * (y * padded_width + x + 1);
}

template <class Form, class Find>
tile_indices dither_alone(const tile_pixels& tile, tile_mask mask, const tile_inflow& inflow,
                          const palette& pal, Find find) {
    std::array<std::int32_t, 3 * padded_pixels> acc{};
    for (std::size_t o = 0; o < pixels_per_tile; ++o) {
        const int entry = inflow_entry(static_cast<int>(o));
        if (entry < 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
            acc[padded_place(o % tile_size, o / tile_size) + c] =
                inflow[3 * static_cast<std::size_t>(entry) + c];
    }
    tile_indices slots{};
    constexpr std::size_t below = 3 * padded_width;
    for (std::size_t o = 0; o < pixels_per_tile; ++o) {
        if ((mask >> o) & 1) continue; // slot 0, and no error passed on
        const color6 level = tile[o];
        std::int32_t* a = &acc[padded_place(o % tile_size, o / tile_size)];
        // Exact sums here, read as the walk's accumulators are (modulo 256 in the 6-bit form).
        const adjusted_color adjusted{Form::adjust(level.blue, a[0]),
                                      Form::adjust(level.green, a[1]),
                                      Form::adjust(level.red, a[2])};
        const int slot = find(adjusted);
        slots[o] = static_cast<std::uint8_t>(slot);
        const color6 shown = pal[static_cast<std::size_t>(slot)];
        const std::int32_t error[3] = {adjusted.blue - Form::shown(shown.blue),
                                       adjusted.green - Form::shown(shown.green),
                                       adjusted.red - Form::shown(shown.red)};
        for (std::size_t c = 0; c < 3; ++c) {
            a[3 + c] += 7 * error[c];
            a[below - 3 + c] += 3 * error[c];
            a[below + c] += 5 * error[c];
            a[below + 3 + c] += error[c];
        }
    }
    return slots;
}

} // namespace

tile_indices dither_tile_alone(const tile_pixels& tile, tile_mask mask, const tile_inflow& inflow,
                               const palette& pal, slot_search& search) {
    return diffusion_detail::with_form(search.form, search.color_bits, [&](auto form) {
        using Form = decltype(form);
        return slot_search_detail::with_search_measured<typename Form::measure>(
            search, [&](auto find) { return dither_alone<Form>(tile, mask, inflow, pal, find); });
    });
}

} // namespace vardel
