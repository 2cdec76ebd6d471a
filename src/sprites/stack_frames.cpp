// The frames of a sheet stacked into one picture, and where their tiles lie in it.
#include "sprites/sprites.h"

namespace vardel {
namespace {

// Where the stack holds tile (tx, ty) of frame f.
std::size_t stack_index(const frame_sheet& frames, std::size_t f, std::int32_t tx,
                        std::int32_t ty) {
    // Frames lie one after another and each row by row. With 2 by 2 tile frames, tile (1, 0) of
    // frame 3 is at 3 * 4 + 0 * 2 + 1 = 13.
    return f * frames.tiles_per_frame() +
           static_cast<std::size_t>(ty) * static_cast<std::size_t>(frames.tiles_wide()) +
           static_cast<std::size_t>(tx);
}

// The sheet's tile that the stack holds at `place`, for places within the frames; after them
// the tiles of the sheet that no frame holds, in the sheet's order, so that every tile has one
// place and the sheet's memory can be rearranged in place.
struct stack_order {
    // Held by reference, so the frame_sheet must outlive the order.
    const frame_sheet& frames;
    std::int32_t sheet_tiles_x = 0;
    std::vector<std::size_t> left_over;

    // Splits the place into a frame and a tile within it, then finds that tile's column and row in
    // the sheet. In a sheet 5 tiles wide holding two 2 by 2 frames across, place 6 is frame 1,
    // tile 2: x = 2 + 0, y = 0 + 1, so the source is 1 * 5 + 2 = 7.
    std::size_t source(std::size_t place) const {
        const std::size_t per_frame = frames.tiles_per_frame();
        // With no whole frame every place ends here, which keeps the division by a frames_x of 0
        // below from being reached.
        if (place >= frames.frame_count() * per_frame)
            return left_over[place - frames.frame_count() * per_frame];
        const std::size_t f = place / per_frame, within = place % per_frame;
        const auto wide = static_cast<std::size_t>(frames.tiles_wide());
        const std::size_t fx = f % static_cast<std::size_t>(frames.frames_x);
        const std::size_t fy = f / static_cast<std::size_t>(frames.frames_x);
        const std::size_t x = fx * wide + within % wide;
        const std::size_t y = fy * static_cast<std::size_t>(frames.tiles_high()) + within / wide;
        return y * static_cast<std::size_t>(sheet_tiles_x) + x;
    }
};

stack_order order_for(const frame_sheet& frames, std::int32_t tiles_x, std::int32_t tiles_y) {
    stack_order order{frames, tiles_x, {}};
    const std::int32_t frames_wide = frames.frames_x * frames.tiles_wide();
    const std::int32_t frames_high = frames.frames_y * frames.tiles_high();
    // Tiles right of or below the frames go in by ascending index. Together with the frames' tiles
    // they name each sheet tile exactly once, which the cycles of rearrange rely on to close.
    for (std::int32_t y = 0; y < tiles_y; ++y)
        for (std::int32_t x = 0; x < tiles_x; ++x)
            if (x >= frames_wide || y >= frames_high)
                order.left_over.push_back(static_cast<std::size_t>(y) *
                                              static_cast<std::size_t>(tiles_x) +
                                          static_cast<std::size_t>(x));
    return order;
}

// Each place takes the value of its source, cycle by cycle: one value held aside per cycle.
template <class value> void rearrange(std::vector<value>& values, const stack_order& order) {
    // Marks the places already filled, so that a cycle is walked once and not again from its later
    // members. The order must cover exactly values.size() places.
    std::vector<bool> done(values.size(), false);
    for (std::size_t start = 0; start < values.size(); ++start) {
        if (done[start]) continue;
        // The first step overwrites this value, yet the last place of the cycle still needs it. A
        // tile that stays where it is forms a cycle of one and is written back unchanged.
        const value first = values[start];
        std::size_t place = start;
        for (;;) {
            done[place] = true;
            const std::size_t from = order.source(place);
            if (from == start) {
                values[place] = first;
                break;
            }
            values[place] = values[from];
            place = from;
        }
    }
}

} // namespace

frame_sheet frame_sheet_for(std::int32_t tiles_x, std::int32_t tiles_y, sprite_shape shape) {
    frame_sheet frames{shape, 0, 0};
    // Integer division drops partial frames: 5 tiles across hold two frames of 2 tiles. The
    // shape's sides must be at least tile_size, or this divides by zero.
    frames.frames_x = tiles_x / frames.tiles_wide();
    frames.frames_y = tiles_y / frames.tiles_high();
    return frames;
}

cut_picture stack_frames(cut_picture&& sheet, const frame_sheet& frames) {
    // Must be built before tiles_x and tiles_y are overwritten below, since the sources are
    // indexes into the sheet at its old width.
    const stack_order order = order_for(frames, sheet.tiles_x, sheet.tiles_y);
    const std::size_t kept = frames.frame_count() * frames.tiles_per_frame();
    rearrange(sheet.tile_set, order);
    // Cuts off the left-over tiles, which the rearranging has moved behind all the frames' tiles.
    sheet.tile_set.resize(kept);
    // Masks may be absent; when present they take the same order, so that mask i still belongs to
    // tile i.
    if (!sheet.tile_masks.empty()) {
        rearrange(sheet.tile_masks, order);
        sheet.tile_masks.resize(kept);
    }
    sheet.tiles_x = frames.tiles_wide();
    sheet.tiles_y = static_cast<std::int32_t>(frames.frame_count()) * frames.tiles_high();
    sheet.frame_tiles = frames.tiles_per_frame();
    sheet.frame_rows = frames.tiles_high();
    return std::move(sheet);
}

std::vector<std::size_t> find_sheet_tiles(const frame_sheet& frames) {
    std::vector<std::size_t> where;
    where.reserve(frames.frame_count() * frames.tiles_per_frame());
    const std::int32_t tiles_x = frames.frames_x * frames.tiles_wide();
    const std::int32_t tiles_y = frames.frames_y * frames.tiles_high();
    for (std::int32_t y = 0; y < tiles_y; ++y)
        for (std::int32_t x = 0; x < tiles_x; ++x) {
            // The width here is that of the frames alone, without the sheet's left-over columns.
            // For two 2 by 2 frames side by side the top row gives 0, 1, 4, 5 and the next 2, 3,
            // 6, 7.
            const auto f = static_cast<std::size_t>((y / frames.tiles_high()) * frames.frames_x +
                                                    x / frames.tiles_wide());
            where.push_back(
                stack_index(frames, f, x % frames.tiles_wide(), y % frames.tiles_high()));
        }
    return where;
}

std::vector<std::size_t> find_object_tiles(const frame_sheet& frames) {
    std::vector<std::size_t> where;
    where.reserve(frames.frame_count() * frames.tiles_per_frame());
    // These loops nest as stack_index counts, so the result runs 0, 1, 2 and so on.
    for (std::size_t f = 0; f < frames.frame_count(); ++f)
        for (std::int32_t ty = 0; ty < frames.tiles_high(); ++ty)
            for (std::int32_t tx = 0; tx < frames.tiles_wide(); ++tx)
                where.push_back(stack_index(frames, f, tx, ty));
    return where;
}

} // namespace vardel
