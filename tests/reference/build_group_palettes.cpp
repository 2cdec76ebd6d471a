// Group palettes as first written: each group's pixels gathered into one list for the
// one-tree-search-per-merge reducer.
#include "reference/reference.h"

#include <algorithm>

namespace vardel::reference {
namespace {

// The pixels of the group's tiles, 64 per tile, in tile order.
std::vector<color6> collect_group_pixels(std::span<const tile_pixels> tile_set,
                                         std::span<const std::uint8_t> tile_groups, int group) {
    std::size_t members = 0;
    for (const std::uint8_t g : tile_groups) members += g == group;
    std::vector<color6> pixels;
    pixels.reserve(members * pixels_per_tile);
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        if (tile_groups[t] == group)
            pixels.insert(pixels.end(), tile_set[t].begin(), tile_set[t].end());
    return pixels;
}

} // namespace

std::vector<palette> build_group_palettes(std::span<const tile_pixels> tile_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_cnt,
                                          int pal_size) {
    const auto first = static_cast<std::size_t>(first_color_slot(pal_size));
    std::vector<palette> palette_set;
    palette_set.reserve(static_cast<std::size_t>(pal_cnt));
    for (int g = 0; g < pal_cnt; ++g) {
        palette slots(static_cast<std::size_t>(slots_for_pal_size(pal_size)));
        if (pal_size == 0) slots[0] = transparent_color;
        const std::span<color6> reduced = std::span(slots).subspan(first);
        const std::size_t written =
            reference::reduce_colors(collect_group_pixels(tile_set, tile_groups, g), reduced);
        // The ditherer keeps the lowest slot on a tie, so copies of the last color never win.
        if (written > 0)
            std::fill(reduced.begin() + static_cast<std::ptrdiff_t>(written), reduced.end(),
                      reduced[written - 1]);
        palette_set.push_back(std::move(slots));
    }
    return palette_set;
}

} // namespace vardel::reference
