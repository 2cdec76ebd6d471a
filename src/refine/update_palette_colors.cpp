// Palette colors to the mean of the pixels they serve.
#include "refine/refine_steps.h"

#include <algorithm>
#include <utility>

namespace vardel::refine {
namespace {

constexpr std::size_t tiles_per_part = 4096;

struct color_sum {
    std::uint64_t blue = 0, green = 0, red = 0, count = 0;
};

// Palette colors take even levels, the lower 6-bit level of their 5-bit step: a pixel in the
// same step then leaves an error of 0 or +1, which the ditherer's corrections (rounded down)
// absorb, where an odd level would hand -1 to four neighbours. The level is the even one nearest
// to the mean 5-bit step of the pixels: mean - 1/2 for 6-bit levels, the mean itself for levels
// already cut to their step. Levels cut to a console's fewer bits take the level of the step
// (level_of_step) nearest to their mean, the upper one on a tie, as the even levels do.
std::uint8_t even_level(std::uint64_t sum, std::uint64_t count, int step_bits) {
    if (step_bits == gba_color_bits)
        return static_cast<std::uint8_t>(2 * ((sum + count) / (2 * count)));
    if (step_bits > gba_color_bits)
        return static_cast<std::uint8_t>(2 * ((2 * sum + count) / (4 * count)));
    std::uint8_t best = 0;
    std::uint64_t best_distance = ~std::uint64_t{0};
    for (int v = 0; v < 1 << step_bits; ++v) {
        const std::uint64_t at = level_of_step(v, step_bits) * count;
        const std::uint64_t distance = at > sum ? at - sum : sum - at;
        if (distance <= best_distance) {
            best_distance = distance;
            best = level_of_step(v, step_bits);
        }
    }
    return best;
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
std::vector<color6> worst_served_colors(const color_index& index, const nearest_table& table,
                                        std::size_t group, std::span<const std::uint32_t> members,
                                        std::vector<std::uint32_t>& seen, std::size_t wanted) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> served; // error, color number
    for (const std::uint32_t t : members) {
        for (std::uint32_t i = index.starts[t]; i < index.starts[t + 1]; ++i) {
            const std::uint32_t id = index.ids[i];
            if (seen[id] == group) continue;
            seen[id] = static_cast<std::uint32_t>(group);
            const std::uint16_t error = table.error[std::size_t{id} * table.stride + group];
            if (error > 0) served.emplace_back(error, id);
        }
    }
    const std::size_t n = std::min(wanted, served.size());
    std::partial_sort(served.begin(), served.begin() + static_cast<std::ptrdiff_t>(n), served.end(),
                      [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                      });
    std::vector<color6> worst;
    for (std::size_t i = 0; i < n; ++i) worst.push_back(index.colors[served[i].second]);
    return worst;
}

// The pixels that every slot of every palette serves, summed over the tiles of one part.
void sum_part(const color_index& index, const nearest_table& table,
              std::span<const std::uint8_t> tile_groups, std::size_t slots, part_range tiles,
              std::span<color_sum> sums) {
    for (std::size_t t = tiles.begin; t < tiles.end; ++t) {
        const std::size_t g = tile_groups[t];
        for (std::uint32_t i = index.starts[t]; i < index.starts[t + 1]; ++i) {
            const std::size_t id = index.ids[i];
            const std::uint32_t n = index.counts[i];
            const color6 c = index.colors[id];
            color_sum& sum = sums[g * slots + table.slot[id * table.stride + g]];
            sum.blue += n * c.blue;
            sum.green += n * c.green;
            sum.red += n * c.red;
            sum.count += n;
        }
    }
}

std::vector<color_sum> sum_served_pixels(const color_index& index, const nearest_table& table,
                                         std::span<const std::uint8_t> tile_groups,
                                         std::size_t slots, worker_pool& pool) {
    const std::size_t cells = table.pal_cnt * slots;
    const std::size_t parts = count_parts(tile_groups.size(), tiles_per_part);
    std::vector<color_sum> part_sums(parts * cells);
    pool.run(parts, [&](std::size_t part) {
        sum_part(index, table, tile_groups, slots, range_of_part(tile_groups.size(), parts, part),
                 std::span(part_sums).subspan(part * cells, cells));
    });
    std::vector<color_sum> sums(cells);
    for (std::size_t part = 0; part < parts; ++part) {
        for (std::size_t i = 0; i < cells; ++i) {
            const color_sum& s = part_sums[part * cells + i];
            sums[i].blue += s.blue;
            sums[i].green += s.green;
            sums[i].red += s.red;
            sums[i].count += s.count;
        }
    }
    return sums;
}

} // namespace

bool update_palette_colors(const color_index& index, const nearest_table& table,
                           std::span<const std::uint8_t> tile_groups, palette_layout layout,
                           std::vector<palette>& palette_set, worker_pool& pool) {
    const std::size_t pal_cnt = palette_set.size();
    const auto slots = static_cast<std::size_t>(layout.slots);
    const auto first = static_cast<std::size_t>(layout.first_color);
    const std::vector<color_sum> sums = sum_served_pixels(index, table, tile_groups, slots, pool);
    const auto mean_of = [&](const color_sum& sum) {
        const int bits = index.step_bits;
        return color6{even_level(sum.blue, sum.count, bits), even_level(sum.green, sum.count, bits),
                      even_level(sum.red, sum.count, bits)};
    };
    bool changed = false;
    // The backdrop goes to the mean of the pixels it serves in every palette; serving none, it
    // stays.
    const bool backdrop = shares_backdrop(layout, pal_cnt);
    if (backdrop) {
        color_sum all;
        for (std::size_t g = 0; g < pal_cnt; ++g) {
            const color_sum& sum = sums[g * slots];
            all.blue += sum.blue;
            all.green += sum.green;
            all.red += sum.red;
            all.count += sum.count;
        }
        if (all.count != 0) {
            const color6 mean = mean_of(all);
            for (palette& pal : palette_set) {
                changed |= !(pal[0] == mean);
                pal[0] = mean;
            }
        }
    }
    std::vector<std::vector<std::uint32_t>> members;
    std::vector<std::uint32_t> seen;
    for (std::size_t g = 0; g < pal_cnt; ++g) {
        std::vector<std::size_t> idle;
        for (std::size_t s = backdrop ? 1 : first; s < slots; ++s) {
            const color_sum& sum = sums[g * slots + s];
            if (sum.count == 0) {
                idle.push_back(s);
                continue;
            }
            const color6 mean = mean_of(sum);
            changed |= !(palette_set[g][s] == mean);
            palette_set[g][s] = mean;
        }
        if (idle.empty()) continue;
        if (members.empty()) {
            members = list_members(tile_groups, pal_cnt);
            seen.assign(index.colors.size(), 0xffffffff); // no group
        }
        const std::vector<color6> worst =
            worst_served_colors(index, table, g, members[g], seen, idle.size());
        for (std::size_t i = 0; i < worst.size(); ++i) {
            changed |= !(palette_set[g][idle[i]] == worst[i]);
            palette_set[g][idle[i]] = worst[i];
        }
    }
    return changed;
}

} // namespace vardel::refine
