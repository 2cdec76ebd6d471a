// Every tile to the palette that reproduces its pixels with the least error.
#include "refine/refine_steps.h"

#include <algorithm>
#include <array>

namespace vardel::refine {

// Moves each tile to the palette with the lowest summed error, in one pass on the calling thread.
// The colors of a tile are first turned into ids, and each pixel then adds its table row to the
// running costs, so a color held by ten pixels counts ten times. The best and second palettes are
// picked from those costs, and the group, both costs and the totals are updated before the next
// tile.
tile_assignment assign_best_palettes(std::span<const tile_pixels> tile_set,
                                     const color_index& index, const nearest_table& table,
                                     std::vector<std::uint8_t>& tile_groups) {
    const std::size_t pal_cnt = table.pal_cnt;
    tile_assignment a;
    a.cost.resize(tile_set.size());
    a.runner.resize(tile_set.size());
    a.second.resize(tile_set.size());
    std::array<std::uint32_t, color_table_entries> cost{}; // 64 * 11907 at most
    std::array<std::uint32_t, pixels_per_tile> ids{};
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        for (std::size_t o = 0; o < ids.size(); ++o) ids[o] = index.id(tile_set[t][o]);
        // Only the first pal_cnt costs are cleared, as no later step reads beyond them.
        std::fill_n(cost.begin(), pal_cnt, 0u);
        for (const std::uint32_t id : ids) {
            const std::uint16_t* row = table.error.data() + std::size_t{id} * pal_cnt;
            for (std::size_t g = 0; g < pal_cnt; ++g) cost[g] += row[g];
        }
        const std::size_t own = tile_groups[t];
        // Starting from the present group with a strict comparison keeps a tile in place on a tie,
        // so `moved` counts real gains only.
        std::size_t best = own;
        for (std::size_t g = 0; g < pal_cnt; ++g)
            if (cost[g] < cost[best]) best = g;
        std::size_t second = best == 0 ? std::min<std::size_t>(1, pal_cnt - 1) : 0;
        for (std::size_t g = 0; g < pal_cnt; ++g)
            if (g != best && cost[g] < cost[second]) second = g;
        if (best != own) ++a.moved;
        tile_groups[t] = static_cast<std::uint8_t>(best);
        a.cost[t] = cost[best];
        a.runner[t] = cost[second];
        a.second[t] = static_cast<std::uint8_t>(second);
        a.total += cost[best];
    }
    return a;
}

} // namespace vardel::refine
