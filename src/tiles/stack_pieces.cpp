// Pieces of pictures stacked into one, so that they are grouped, refined and dithered together.
#include "tiles/tiles.h"

#include <algorithm>

namespace vardel {

// Builds the stack in two passes: the first fixes the width and each piece's first row, the second
// copies tiles and masks to those places. The size must be known before copying because a tile's
// index depends on the final width. Whole pictures take the same path, as pieces that start at 0,
// 0.
picture_stack stack_pieces(std::span<const tiled_picture> sources,
                           std::span<const stack_piece> pieces) {
    picture_stack s;
    cut_picture& stacked = s.stacked;
    for (const stack_piece& p : pieces) stacked.tiles_x = std::max(stacked.tiles_x, p.tiles_x);
    for (const stack_piece& p : pieces) {
        // A row of transparent tiles keeps the error of one piece out of the next.
        if (!s.first_rows.empty()) stacked.tiles_y += 1;
        // Recorded after the gap row is counted: pieces of 3 and 2 rows start at rows 0 and 4, in
        // a stack 6 rows high.
        s.first_rows.push_back(stacked.tiles_y);
        stacked.tiles_y += p.tiles_y;
    }
    const std::size_t count =
        static_cast<std::size_t>(stacked.tiles_x) * static_cast<std::size_t>(stacked.tiles_y);
    stacked.tile_set.assign(count, tile_pixels{});
    // Gap rows and the space right of narrower pieces are never written again, so they keep this
    // mask.
    stacked.tile_masks.assign(count, all_transparent);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const stack_piece& p = pieces[i];
        const tiled_picture& from = sources[p.source];
        for (std::int32_t ty = 0; ty < p.tiles_y; ++ty) {
            // Index of the piece's leftmost tile in this source row; the piece must lie within its
            // source.
            const std::size_t row =
                static_cast<std::size_t>(p.y + ty) * static_cast<std::size_t>(from.tiles_x) +
                static_cast<std::size_t>(p.x);
            const std::size_t to = static_cast<std::size_t>(s.first_rows[i] + ty) *
                                   static_cast<std::size_t>(stacked.tiles_x);
            for (std::size_t tx = 0; tx < static_cast<std::size_t>(p.tiles_x); ++tx) {
                stacked.tile_set[to + tx] = from.tile_set[row + tx];
                stacked.tile_masks[to + tx] = from.mask_of(row + tx);
            }
        }
    }
    return s;
}

picture_stack stack_pictures(std::span<const cut_picture> pictures) {
    std::vector<tiled_picture> sources;
    std::vector<stack_piece> pieces;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Views only borrow the pictures' tiles, which the stack then copies.
        sources.push_back(pictures[i].view());
        pieces.push_back({i, 0, 0, pictures[i].tiles_x, pictures[i].tiles_y});
    }
    return stack_pieces(sources, pieces);
}

} // namespace vardel
