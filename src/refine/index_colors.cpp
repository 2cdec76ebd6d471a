// The picture's distinct colors, numbered in order of first appearance, and each tile's colors.
#include "refine/refine_steps.h"

namespace vardel::refine {
namespace {

// The nearest-color table holds this many entries at most (3 bytes each) with 6-bit colors.
constexpr std::size_t max_table_entries = std::size_t{1} << 22;

constexpr std::size_t color_codes = std::size_t{1} << 18;
constexpr std::uint32_t none = 0xffffffff;

std::uint32_t code_of(color6 c) {
    return c.blue | c.green << 6 | static_cast<std::uint32_t>(c.red) << 12;
}

std::size_t count_distinct(std::span<const tile_pixels> tile_set) {
    std::vector<bool> seen(color_codes);
    std::size_t distinct = 0;
    for (const tile_pixels& tile : tile_set)
        for (const color6& c : tile)
            if (!seen[code_of(c)]) {
                seen[code_of(c)] = true;
                ++distinct;
            }
    return distinct;
}

} // namespace

color_index index_colors(std::span<const tile_pixels> tile_set, std::size_t pal_cnt,
                         error_levels levels) {
    color_index index;
    // Only many small palettes (more than 16) can overflow the table.
    if (levels == error_levels::five_bit || count_distinct(tile_set) * pal_cnt > max_table_entries)
        index.level_mask = 0x3e;
    std::vector<std::uint32_t> id_of(color_codes, none);
    std::vector<std::uint32_t> last_tile(color_codes, none), entry_of(color_codes);
    index.starts.reserve(tile_set.size() + 1);
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        index.starts.push_back(static_cast<std::uint32_t>(index.ids.size()));
        for (const color6& c : tile_set[t]) {
            const color6 masked{static_cast<std::uint8_t>(c.blue & index.level_mask),
                                static_cast<std::uint8_t>(c.green & index.level_mask),
                                static_cast<std::uint8_t>(c.red & index.level_mask)};
            const std::uint32_t code = code_of(masked);
            if (id_of[code] == none) {
                id_of[code] = static_cast<std::uint32_t>(index.colors.size());
                index.colors.push_back(masked);
            }
            if (last_tile[code] == t) {
                ++index.counts[entry_of[code]];
                continue;
            }
            last_tile[code] = static_cast<std::uint32_t>(t);
            entry_of[code] = static_cast<std::uint32_t>(index.ids.size());
            index.ids.push_back(id_of[code]);
            index.counts.push_back(1);
        }
    }
    index.starts.push_back(static_cast<std::uint32_t>(index.ids.size()));
    return index;
}

} // namespace vardel::refine
