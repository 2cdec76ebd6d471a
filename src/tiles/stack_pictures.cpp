// Several pictures stacked into one, so that they are grouped, refined and dithered together.
#include "tiles/tiles.h"

#include <algorithm>

namespace vardel {

picture_stack stack_pictures(std::span<const cut_picture> pictures) {
    picture_stack s;
    cut_picture& stacked = s.stacked;
    for (const cut_picture& p : pictures) stacked.tiles_x = std::max(stacked.tiles_x, p.tiles_x);
    for (const cut_picture& p : pictures) {
        // A row of transparent tiles keeps the error of one picture out of the next.
        if (!s.first_rows.empty()) stacked.tiles_y += 1;
        s.first_rows.push_back(stacked.tiles_y);
        stacked.tiles_y += p.tiles_y;
    }
    const std::size_t count =
        static_cast<std::size_t>(stacked.tiles_x) * static_cast<std::size_t>(stacked.tiles_y);
    stacked.tile_set.assign(count, tile_pixels{});
    stacked.tile_masks.assign(count, all_transparent);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const cut_picture& p = pictures[i];
        for (std::int32_t ty = 0; ty < p.tiles_y; ++ty) {
            const std::size_t from =
                static_cast<std::size_t>(ty) * static_cast<std::size_t>(p.tiles_x);
            const std::size_t to = static_cast<std::size_t>(s.first_rows[i] + ty) *
                                   static_cast<std::size_t>(stacked.tiles_x);
            for (std::size_t tx = 0; tx < static_cast<std::size_t>(p.tiles_x); ++tx) {
                stacked.tile_set[to + tx] = p.tile_set[from + tx];
                stacked.tile_masks[to + tx] = p.tile_masks.empty() ? 0 : p.tile_masks[from + tx];
            }
        }
    }
    return s;
}

} // namespace vardel
