// One tile dithered on its own, as the walk dithers it when the same error comes in.
#include "dither/slot_search.h"

namespace vardel {
namespace {

using slot_search_detail::correction;
using slot_search_detail::wrap;

template <class Find>
tile_indices dither_alone(const tile_pixels& tile, tile_mask mask, const tile_inflow& inflow,
                          const palette& pal, Find find) {
    std::array<std::int32_t, 3 * pixels_per_tile> acc{};
    for (int o = 0; o < pixels_per_tile; ++o) {
        const int entry = inflow_entry(o);
        if (entry < 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
            acc[3 * static_cast<std::size_t>(o) + c] =
                inflow[3 * static_cast<std::size_t>(entry) + c];
    }
    tile_indices slots{};
    for (int y = 0; y < tile_size; ++y) {
        for (int x = 0; x < tile_size; ++x) {
            const auto o = static_cast<std::size_t>(y * tile_size + x);
            if ((mask >> o) & 1) continue; // slot 0, and no error passed on
            const color6 level = tile[o];
            const std::int32_t* a = &acc[3 * o];
            // Exact sums here, read modulo 256 as the walk's accumulators are.
            const adjusted_color adjusted{level.blue + correction(wrap(a[0])),
                                          level.green + correction(wrap(a[1])),
                                          level.red + correction(wrap(a[2]))};
            const int slot = find(adjusted);
            slots[o] = static_cast<std::uint8_t>(slot);
            const color6 shown = pal[static_cast<std::size_t>(slot)];
            const std::int32_t error[3] = {adjusted.blue - shown.blue, adjusted.green - shown.green,
                                           adjusted.red - shown.red};
            auto share = [&](int nx, int ny, std::int32_t weight) {
                std::int32_t* to = &acc[3 * static_cast<std::size_t>(ny * tile_size + nx)];
                for (std::size_t c = 0; c < 3; ++c) to[c] += weight * error[c];
            };
            // Shares for pixels of other tiles are dropped.
            if (x + 1 < tile_size) share(x + 1, y, 7);
            if (y + 1 < tile_size) {
                if (x > 0) share(x - 1, y + 1, 3);
                share(x, y + 1, 5);
                if (x + 1 < tile_size) share(x + 1, y + 1, 1);
            }
        }
    }
    return slots;
}

} // namespace

tile_indices dither_tile_alone(const tile_pixels& tile, tile_mask mask, const tile_inflow& inflow,
                               const palette& pal, slot_search& search) {
    return slot_search_detail::with_search_for(
        search, [&](auto find) { return dither_alone(tile, mask, inflow, pal, find); });
}

} // namespace vardel
