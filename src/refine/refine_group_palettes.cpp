// The refinement: weighted k-means over tiles and palette colors, with a split now and then.
#include "refine/refine_steps.h"

namespace vardel {
namespace {

// Beyond 32 rounds the gains are a few hundredths of a dB on photographs.
constexpr int max_rounds = 32;
// Every fourth round, and whenever the groups have settled, a group is split.
constexpr int split_period = 4;

} // namespace

group_palettes refine_group_palettes(std::span<const tile_pixels> tile_set,
                                     const group_palettes& start, int pal_size,
                                     error_levels levels) {
    group_palettes state = start;
    if (tile_set.empty() || state.palette_set.empty()) return state;
    const refine::color_index index = refine::index_colors(tile_set, state.palette_set.size(), levels);
    refine::nearest_table table;
    refine::worker_pool pool(tile_set.size() * state.palette_set.size());
    group_palettes best;
    std::uint64_t best_error = 0;
    for (int round = 0; round < max_rounds; ++round) {
        refine::fill_nearest_table(index, state.palette_set, pal_size, table, pool);
        const refine::tile_assignment assignment =
            refine::assign_best_palettes(index, table, state.tile_groups, pool);
        // Tiles only move to a palette that serves them better, so the first round is already
        // no worse than the start.
        if (round == 0 || assignment.total < best_error) {
            best_error = assignment.total;
            best = state;
        }
        const bool changed = refine::update_palette_colors(index, table, state.tile_groups,
                                                           pal_size, state.palette_set, pool);
        const bool settled = assignment.moved == 0 && !changed;
        if (round + 2 >= max_rounds) {
            if (settled) break;
            continue;
        }
        if ((settled || round % split_period == split_period - 1) &&
            !refine::split_worst_group(assignment, state) && settled)
            break;
    }
    return best;
}

} // namespace vardel
