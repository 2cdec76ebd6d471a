// A picture's tiles as a console's map shows them: each tile, or each distinct one once.
#include "target/target.h"

namespace vardel {
std::vector<map_cell> store_tiles(const converted_tiles& picture, const tile_storing& how,
                                  stored_tiles& store) {
    std::vector<map_cell> cells;
    cells.reserve(picture.index_tiles.size());
    for (std::size_t t = 0; t < picture.index_tiles.size(); ++t) {
        const tile_indices& tile = picture.index_tiles[t];
        const std::uint8_t group = picture.groups.tile_groups[t];
        map_cell cell;
        cell.palette = static_cast<std::uint8_t>(how.first_palette + group);
        bool found = false;
        if (how.deduplicate) {
            // Kept tiles differ under every mirroring, so at most one matches; of the mirrorings
            // that match a symmetric tile, the first in order wins, as in the GBA's maps.
            const std::uint8_t share_group = how.across_palettes ? 0 : group;
            for (flip f = 0; f < (how.flips ? flip_count : 1) && !found; ++f) {
                const auto kept = store.kept.find(flipped_key(tile, share_group, f));
                if (kept == store.kept.end()) continue;
                found = true;
                cell.tile = kept->second;
                cell.flip_h = (f & 1) != 0;
                cell.flip_v = (f & 2) != 0;
            }
            if (!found)
                store.kept.emplace(flipped_key(tile, share_group, 0),
                                   static_cast<std::uint32_t>(store.tiles.size()));
        }
        if (!found) {
            cell.tile = static_cast<std::uint32_t>(store.tiles.size());
            store.tiles.push_back(tile);
        }
        cell.tile += how.first_tile;
        cells.push_back(cell);
    }
    return cells;
}

} // namespace vardel
