// The picture's distinct colors, numbered in order of first appearance, and each tile's colors.
#include "refine/refine_steps.h"

#include <algorithm>
#include <bit>

namespace vardel::refine {
namespace {

// The nearest-color table holds this many entries at most (3 bytes each) with 6-bit colors.
constexpr std::size_t max_table_entries = std::size_t{1} << 22;

constexpr std::uint32_t none = 0xffffffff;

bool is_clear(const tiled_picture& picture, std::size_t tile, std::size_t offset) {
    return !picture.tile_masks.empty() && ((picture.tile_masks[tile] >> offset) & 1) != 0;
}

std::size_t count_distinct(const tiled_picture& picture) {
    std::vector<bool> seen(color_numbers);
    std::size_t distinct = 0;
    for (std::size_t t = 0; t < picture.tile_set.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const color6 c = picture.tile_set[t][o];
            if (!seen[color_number(c)] && !is_clear(picture, t, o)) {
                seen[color_number(c)] = true;
                ++distinct;
            }
        }
    return distinct;
}

// What the indexing keeps for one color: its number, the last frame (tile) it was counted in
// and where in that frame's list.
struct color_entry {
    std::uint32_t id = none;
    std::uint32_t last_tile = none;
    std::uint32_t entry = 0;
};

// The entries by color number: one for every 6-bit color, or for a small picture a hash table of
// at least twice its pixels, far cheaper to set up (a fuzzer runs thousands of pictures of two
// tiles a second).
struct color_table {
    std::vector<color_entry> entries;
    std::vector<std::uint32_t> codes; // the code of each hashed entry, `none` while free
    int shift = 0;

    explicit color_table(std::size_t pixels) {
        const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * pixels, 2));
        if (size >= color_numbers) {
            entries.resize(color_numbers);
            return;
        }
        entries.resize(size);
        codes.assign(size, none);
        shift = 32 - std::countr_zero(size);
    }

    color_entry& find(std::uint32_t code) {
        if (codes.empty()) return entries[code];
        const std::size_t mask = codes.size() - 1;
        std::size_t at = (code * 2654435761u) >> shift; // Fibonacci hashing
        while (codes[at] != none && codes[at] != code) at = (at + 1) & mask;
        codes[at] = code;
        return entries[at];
    }
};

} // namespace

color_index index_colors(const tiled_picture& picture, std::size_t pal_cnt, error_levels levels,
                         int color_bits) {
    const std::span<const tile_pixels> tile_set = picture.tile_set;
    color_index index;
    // Only many small palettes (more than 16) can overflow the table.
    if (levels == error_levels::five_bit)
        index.step_bits = color_bits;
    else if (count_distinct(picture) * pal_cnt > max_table_entries)
        index.step_bits = gba_color_bits;
    color_table table(tile_set.size() * pixels_per_tile);
    const std::size_t frame_tiles = picture.frame_tiles;
    index.starts.reserve(tile_set.size() / frame_tiles + 2);
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        const auto frame = static_cast<std::uint32_t>(t / frame_tiles);
        if (t % frame_tiles == 0)
            index.starts.push_back(static_cast<std::uint32_t>(index.ids.size()));
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            if (is_clear(picture, t, o)) continue;
            const color6 c = tile_set[t][o];
            const color6 masked = snap_color(c, index.step_bits);
            color_entry& e = table.find(color_number(masked));
            if (e.id == none) {
                e.id = static_cast<std::uint32_t>(index.colors.size());
                index.colors.push_back(masked);
            }
            // A frame's color of more pixels than a count holds takes more entries.
            if (e.last_tile == frame && index.counts[e.entry] < 255) {
                ++index.counts[e.entry];
                continue;
            }
            e.last_tile = frame;
            e.entry = static_cast<std::uint32_t>(index.ids.size());
            index.ids.push_back(e.id);
            index.counts.push_back(1);
        }
    }
    index.starts.push_back(static_cast<std::uint32_t>(index.ids.size()));
    return index;
}

} // namespace vardel::refine
