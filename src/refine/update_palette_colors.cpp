// Palette colors to the mean of the pixels they serve.
#include "refine/refine_steps.h"

#include <algorithm>
#include <utility>

namespace vardel::refine {
namespace {

struct color_sum {
    std::uint64_t blue = 0, green = 0, red = 0, count = 0;
};

// The even level nearest to mean - 1/2. The ditherer rounds its corrections down, so an error of
// 0 or +1 (a pixel in the same 5-bit step as an even palette level) moves no neighbour, while an
// odd level would hand -1 to four of them.
std::uint8_t even_level(std::uint64_t sum, std::uint64_t count) {
    return static_cast<std::uint8_t>(2 * ((2 * sum + count) / (4 * count)));
}

std::vector<std::vector<std::uint32_t>> list_members(std::span<const std::uint8_t> tile_groups,
                                                     std::size_t pal_cnt) {
    std::vector<std::vector<std::uint32_t>> members(pal_cnt);
    for (std::size_t t = 0; t < tile_groups.size(); ++t)
        members[tile_groups[t]].push_back(static_cast<std::uint32_t>(t));
    return members;
}

// The group's distinct colors that its palette serves worst, worst first, each served with some
// error; ties go to the color seen first.
std::vector<color6> worst_served_colors(std::span<const tile_pixels> tile_set,
                                        const color_index& index, const nearest_table& table,
                                        std::size_t group, std::span<const std::uint32_t> members,
                                        std::vector<std::uint32_t>& seen, std::size_t wanted) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> served; // error, color number
    for (const std::uint32_t t : members) {
        for (const color6& c : tile_set[t]) {
            const std::uint32_t id = index.id(c);
            if (seen[id] == group) continue;
            seen[id] = static_cast<std::uint32_t>(group);
            const std::uint16_t error = table.error[std::size_t{id} * table.pal_cnt + group];
            if (error > 0) served.emplace_back(error, id);
        }
    }
    const std::size_t n = std::min(wanted, served.size());
    std::partial_sort(served.begin(), served.begin() + static_cast<std::ptrdiff_t>(n),
                      served.end(), [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    std::vector<color6> worst;
    for (std::size_t i = 0; i < n; ++i) worst.push_back(index.colors[served[i].second]);
    return worst;
}

} // namespace

bool update_palette_colors(std::span<const tile_pixels> tile_set, const color_index& index,
                           const nearest_table& table, std::span<const std::uint8_t> tile_groups,
                           int pal_size, std::vector<palette>& palette_set) {
    const std::size_t pal_cnt = palette_set.size();
    const auto slots = static_cast<std::size_t>(slots_for_pal_size(pal_size));
    const auto first = static_cast<std::size_t>(first_color_slot(pal_size));
    std::vector<color_sum> sums(pal_cnt * slots);
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        const std::size_t g = tile_groups[t];
        for (const color6& c : tile_set[t]) {
            const std::size_t s = table.slot[std::size_t{index.id(c)} * pal_cnt + g];
            color_sum& sum = sums[g * slots + s];
            sum.blue += c.blue;
            sum.green += c.green;
            sum.red += c.red;
            ++sum.count;
        }
    }
    bool changed = false;
    std::vector<std::vector<std::uint32_t>> members;
    std::vector<std::uint32_t> seen;
    for (std::size_t g = 0; g < pal_cnt; ++g) {
        std::vector<std::size_t> idle;
        for (std::size_t s = first; s < slots; ++s) {
            const color_sum& sum = sums[g * slots + s];
            if (sum.count == 0) {
                idle.push_back(s);
                continue;
            }
            const color6 mean{even_level(sum.blue, sum.count), even_level(sum.green, sum.count),
                              even_level(sum.red, sum.count)};
            changed |= !(palette_set[g][s] == mean);
            palette_set[g][s] = mean;
        }
        if (idle.empty()) continue;
        if (members.empty()) {
            members = list_members(tile_groups, pal_cnt);
            seen.assign(index.colors.size(), color_index::none);
        }
        const std::vector<color6> worst =
            worst_served_colors(tile_set, index, table, g, members[g], seen, idle.size());
        for (std::size_t i = 0; i < worst.size(); ++i) {
            changed |= !(palette_set[g][idle[i]] == worst[i]);
            palette_set[g][idle[i]] = worst[i];
        }
    }
    return changed;
}

} // namespace vardel::refine
