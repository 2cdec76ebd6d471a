// Every tile to the group whose palette reproduces its pixels with the least error.
#include "refine/refine_steps.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vardel::refine {
namespace {

// Moves each tile, or frame, to the palette with the lowest summed error and records the
// runner-up. assign_best_groups splits the tiles into parts for the pool; assign_part has
// sum_tile_costs fill one cost per palette, then picks the best and the second. The parts share
// the output vectors but write only the elements of their own range, and their sums are added up
// after the pool run.
constexpr std::size_t tiles_per_part = 2048;

// The error of one tile (or frame) in every palette, eight palettes at a time. An error is at
// most 11907 and a count at most 255, so each product is formed exactly by a 16-bit multiply-add
// against (count, 0) pairs.
void sum_tile_costs(const color_index& index, const nearest_table& table, std::size_t tile,
                    std::span<std::uint32_t> cost) {
#if defined(__SSE2__)
    __m128i sums[color_table_entries / 4];
    // The loop below takes two vectors of four sums per step, so the length of `cost` must be a
    // multiple of eight.
    const std::size_t vectors = cost.size() / 4;
    std::fill_n(sums, vectors, _mm_setzero_si128());
    const __m128i zero = _mm_setzero_si128();
    for (std::uint32_t i = index.starts[tile]; i < index.starts[tile + 1]; ++i) {
        const std::uint16_t* row = table.error.data() + std::size_t{index.ids[i]} * table.stride;
        const __m128i count = _mm_set1_epi32(index.counts[i]); // (count, 0) in every pair
        for (std::size_t v = 0; v < vectors; v += 2) {
            const __m128i errors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * v));
            sums[v] =
                _mm_add_epi32(sums[v], _mm_madd_epi16(_mm_unpacklo_epi16(errors, zero), count));
            sums[v + 1] =
                _mm_add_epi32(sums[v + 1], _mm_madd_epi16(_mm_unpackhi_epi16(errors, zero), count));
        }
    }
    for (std::size_t v = 0; v < vectors; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cost.data() + 4 * v), sums[v]);
#else
    std::fill(cost.begin(), cost.end(), 0u);
    for (std::uint32_t i = index.starts[tile]; i < index.starts[tile + 1]; ++i) {
        const std::uint16_t* row = table.error.data() + std::size_t{index.ids[i]} * table.stride;
        const std::uint32_t count = index.counts[i];
        for (std::size_t g = 0; g < cost.size(); ++g) cost[g] += count * row[g];
    }
#endif
}

// Each part counts for itself, so the threads need no common counter.
struct part_sums {
    std::uint64_t total = 0;
    std::size_t moved = 0;
};

part_sums assign_part(const color_index& index, const nearest_table& table, part_range tiles,
                      std::vector<std::uint8_t>& tile_groups, tile_assignment& a) {
    const std::size_t pal_cnt = table.pal_cnt;
    std::array<std::uint32_t, color_table_entries> costs{}; // a frame's 4096 pixels * 11907 at most
    // Covers the whole stride because the sums are formed in blocks; entries from pal_cnt on are
    // never compared.
    const std::span<std::uint32_t> cost(costs.data(), table.stride);
    part_sums sums;
    for (std::size_t t = tiles.begin; t < tiles.end; ++t) {
        sum_tile_costs(index, table, t, cost);
        // The search starts at the present group and needs a strictly lower cost, so a tie moves
        // nothing: with costs 40, 25, 25 a tile in group 2 stays there, and group 1 becomes the
        // second with the same cost.
        const std::size_t own = tile_groups[t];
        std::size_t best = own;
        for (std::size_t g = 0; g < pal_cnt; ++g)
            if (cost[g] < cost[best]) best = g;
        // Starts from a palette other than `best`, whose lower cost would otherwise block the
        // search. With a single palette both are 0 and the runner-up cost equals the best cost.
        std::size_t second = best == 0 ? std::min<std::size_t>(1, pal_cnt - 1) : 0;
        for (std::size_t g = 0; g < pal_cnt; ++g)
            if (g != best && cost[g] < cost[second]) second = g;
        if (best != own) ++sums.moved;
        tile_groups[t] = static_cast<std::uint8_t>(best);
        a.cost[t] = cost[best];
        a.runner[t] = cost[second];
        a.second[t] = static_cast<std::uint8_t>(second);
        sums.total += cost[best];
    }
    return sums;
}

} // namespace

tile_assignment assign_best_groups(const color_index& index, const nearest_table& table,
                                   std::vector<std::uint8_t>& tile_groups, worker_pool& pool) {
    const std::size_t tile_count = tile_groups.size();
    tile_assignment a;
    // Sized before the parts start, since they write by index and growing a vector under them
    // would move its storage.
    a.cost.resize(tile_count);
    a.runner.resize(tile_count);
    a.second.resize(tile_count);
    const std::size_t parts = count_parts(tile_count, tiles_per_part);
    std::vector<part_sums> sums(parts);
    pool.run(parts, [&](std::size_t part) {
        sums[part] =
            assign_part(index, table, range_of_part(tile_count, parts, part), tile_groups, a);
    });
    for (const part_sums& s : sums) {
        a.total += s.total;
        a.moved += s.moved;
    }
    return a;
}

} // namespace vardel::refine
