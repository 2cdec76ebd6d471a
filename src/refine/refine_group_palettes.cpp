// The refinement: k-means over tiles and palette colors, with a split now and then.
#include "refine/refine_steps.h"
#include "tiles/tiles.h"

namespace vardel::refine {
namespace {

// Every fourth round, and whenever the groups have settled, a group is split.
constexpr int split_period = 4;

} // namespace

group_palettes refine_with_pool(const tiled_picture& picture, const group_palettes& start,
                                palette_layout layout, error_levels levels, int rounds,
                                worker_pool& pool) {
    group_palettes state = start;
    if (picture.tile_set.empty() || state.palette_set.empty() || rounds < 1) return state;
    const color_index index =
        index_colors(picture, state.palette_set.size(), levels, layout.color_bits);
    // The rounds move frames, which the index lists as it lists tiles.
    const std::size_t frame_tiles = picture.frame_tiles;
    if (frame_tiles > 1) state.tile_groups = gather_frame_groups(state.tile_groups, frame_tiles);
    nearest_table table;
    group_palettes best;
    std::uint64_t best_error = 0;
    for (int round = 0; round < rounds; ++round) {
        fill_nearest_table(index, state.palette_set, layout, table, pool);
        const tile_assignment assignment =
            assign_best_groups(index, table, state.tile_groups, pool);
        // Tiles only move to a group whose palette serves them better, so the first round is
        // already no worse than the start. Splits may make things worse for a while: the best
        // is kept.
        if (round == 0 || assignment.total < best_error) {
            best_error = assignment.total;
            best = state;
        }
        // Palettes moved after the last round would never be judged.
        if (round + 1 == rounds) break;
        const bool changed =
            update_palette_colors(index, table, state.tile_groups, layout, state.palette_set, pool);
        const bool settled = assignment.moved == 0 && !changed;
        // A split in the last rounds would have no time to pay off.
        const bool may_split = round + 2 < rounds;
        const bool split_due = settled || round % split_period == split_period - 1;
        const bool split =
            may_split && split_due && split_worst_group(picture, assignment, layout, state);
        if (settled && !split) break;
    }
    if (frame_tiles > 1)
        best.tile_groups =
            spread_frame_groups(best.tile_groups, frame_tiles, picture.tile_set.size());
    return best;
}

} // namespace vardel::refine

namespace vardel {

group_palettes refine_group_palettes(const tiled_picture& picture, const group_palettes& start,
                                     palette_layout layout, error_levels levels, int rounds) {
    // Its steps are bound by memory more than by arithmetic: more than 8 threads gain nothing.
    worker_pool pool(threads_for_work(picture.tile_set.size() * start.palette_set.size(),
                                      refine::work_per_thread));
    return refine::refine_with_pool(picture, start, layout, levels, rounds, pool);
}

} // namespace vardel
