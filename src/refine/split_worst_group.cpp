// Escaping a poor grouping: the group worth least is dissolved and reborn as half of the group
// with the largest error.
#include "refine/refine_steps.h"

#include <algorithm>
#include <utility>

namespace vardel::refine {

bool split_worst_group(const tile_assignment& assignment, group_palettes& state) {
    const std::size_t pal_cnt = state.palette_set.size();
    if (pal_cnt < 2) return false;
    std::vector<std::uint64_t> loss(pal_cnt, 0), error(pal_cnt, 0);
    std::vector<std::size_t> tiles(pal_cnt, 0);
    for (std::size_t t = 0; t < state.tile_groups.size(); ++t) {
        const std::size_t g = state.tile_groups[t];
        loss[g] += assignment.runner[t] - assignment.cost[t];
        error[g] += assignment.cost[t];
        ++tiles[g];
    }
    const auto giver = static_cast<std::size_t>(
        std::min_element(loss.begin(), loss.end()) - loss.begin());
    std::size_t taker = giver == 0 ? 1 : 0;
    for (std::size_t g = 0; g < pal_cnt; ++g)
        if (g != giver && error[g] > error[taker]) taker = g;
    if (error[taker] == 0 || tiles[taker] < 2) return false;

    for (std::size_t t = 0; t < state.tile_groups.size(); ++t)
        if (state.tile_groups[t] == giver) state.tile_groups[t] = assignment.second[t];
    // The taker's worse half, by each tile's error, starts the new group with a copy of its
    // palette; the colors part ways at the next update.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members; // error, tile
    for (std::size_t t = 0; t < state.tile_groups.size(); ++t)
        if (state.tile_groups[t] == taker)
            members.emplace_back(assignment.cost[t], static_cast<std::uint32_t>(t));
    std::sort(members.begin(), members.end());
    for (std::size_t i = members.size() / 2; i < members.size(); ++i)
        state.tile_groups[members[i].second] = static_cast<std::uint8_t>(giver);
    state.palette_set[giver] = state.palette_set[taker];
    return true;
}

} // namespace vardel::refine
