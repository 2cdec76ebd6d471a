// Escaping a poor grouping: the group worth least is dissolved and starts again from the colors
// of the tile served worst.
#include "refine/refine_steps.h"
#include "tiles/tiles.h"

#include <algorithm>

namespace vardel::refine {

bool split_worst_group(const tiled_picture& picture, const tile_assignment& assignment,
                       palette_layout layout, group_palettes& state) {
    const std::size_t pal_cnt = state.palette_set.size();
    if (pal_cnt < 2 || picture.tile_set.empty()) return false;
    std::vector<std::uint64_t> loss(pal_cnt, 0);
    for (std::size_t t = 0; t < state.tile_groups.size(); ++t)
        loss[state.tile_groups[t]] += assignment.runner[t] - assignment.cost[t];
    const auto giver =
        static_cast<std::uint8_t>(std::min_element(loss.begin(), loss.end()) - loss.begin());
    const auto worst = static_cast<std::size_t>(
        std::max_element(assignment.cost.begin(), assignment.cost.end()) - assignment.cost.begin());
    if (assignment.cost[worst] == 0) return false;

    for (std::size_t t = 0; t < state.tile_groups.size(); ++t)
        if (state.tile_groups[t] == giver) state.tile_groups[t] = assignment.second[t];
    // The tiles that the new palette serves better than their own join it in the next round.
    state.tile_groups[worst] = giver;
    // `worst` numbers a frame where frames have several tiles.
    const std::size_t first = worst * picture.frame_tiles;
    const std::size_t count = std::min(picture.frame_tiles, picture.tile_set.size() - first);
    const std::span<const tile_mask> masks =
        picture.tile_masks.empty() ? picture.tile_masks : picture.tile_masks.subspan(first, count);
    // Beside a shared backdrop the palette has one color less of its own.
    const bool backdrop = shares_backdrop(layout, pal_cnt);
    const color6 shared = state.palette_set[giver][0];
    palette_layout own = layout;
    if (backdrop) own.first_color = 1;
    state.palette_set[giver] =
        build_group_palettes(picture.tile_set.subspan(first, count),
                             std::vector<std::uint8_t>(count, 0), 1, own, masks)[0];
    if (backdrop) state.palette_set[giver][0] = shared;
    return true;
}

} // namespace vardel::refine
