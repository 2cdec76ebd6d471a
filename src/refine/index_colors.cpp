// The picture's distinct colors, numbered in order of first appearance.
#include "refine/refine_steps.h"

namespace vardel::refine {
namespace {

// The nearest-color table holds this many entries at most (3 bytes each) with 6-bit colors.
constexpr std::size_t max_table_entries = std::size_t{1} << 22;

constexpr std::size_t color_codes = std::size_t{1} << 18;

void number_colors(std::span<const tile_pixels> tile_set, color_index& index) {
    index.id_of.assign(color_codes, color_index::none);
    index.colors.clear();
    for (const tile_pixels& tile : tile_set) {
        for (const color6& c : tile) {
            const color6 masked{static_cast<std::uint8_t>(c.blue & index.level_mask),
                                static_cast<std::uint8_t>(c.green & index.level_mask),
                                static_cast<std::uint8_t>(c.red & index.level_mask)};
            std::uint32_t& id = index.id_of[masked.blue | masked.green << 6 |
                                            static_cast<std::uint32_t>(masked.red) << 12];
            if (id == color_index::none) {
                id = static_cast<std::uint32_t>(index.colors.size());
                index.colors.push_back(masked);
            }
        }
    }
}

} // namespace

color_index index_colors(std::span<const tile_pixels> tile_set, std::size_t pal_cnt) {
    color_index index;
    number_colors(tile_set, index);
    // Only many small palettes (more than 16) can overflow the table.
    if (index.colors.size() * pal_cnt > max_table_entries) {
        index.level_mask = 0x3e;
        number_colors(tile_set, index);
    }
    return index;
}

} // namespace vardel::refine
