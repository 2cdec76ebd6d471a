// Tile grouping: every tile joins the group whose color is nearest to its mean.
#include "tiles/tiles.h"

namespace vardel {

std::vector<std::uint8_t> assign_tile_groups(std::span<const color6> tile_means,
                                             std::span<const color6> group_colors,
                                             std::span<const tile_mask> tile_masks) {
    std::vector<std::uint8_t> tile_groups;
    tile_groups.reserve(tile_means.size());
    for (std::size_t t = 0; t < tile_means.size(); ++t) {
        const color6 mean = tile_means[t];
        if (mask_at(tile_masks, t) == all_transparent) {
            tile_groups.push_back(0); // shows nothing: any palette serves it
            continue;
        }
        std::uint8_t group = 0xFF;   // survives only when there is no group at all
        std::int32_t best = 0x30000; // above 3 * 255^2, the widest distance of byte triples
        for (std::size_t j = 0; j < group_colors.size(); ++j) {
            const std::int32_t d = squared_distance(group_colors[j], mean);
            if (d < best) { // strictly: a tie keeps the lower group
                best = d;
                group = static_cast<std::uint8_t>(j);
            }
        }
        tile_groups.push_back(group);
    }
    return tile_groups;
}

} // namespace vardel
