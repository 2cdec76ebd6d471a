// The frames of a sheet stacked into one picture, and where their tiles lie in it.
#include "sprites/sprites.h"

namespace vardel {
namespace {

// The stack's tile rows per frame: the frame's and the transparent row after it.
std::size_t stack_rows_per_frame(const frame_sheet& frames) {
    return static_cast<std::size_t>(frames.tiles_high()) + 1;
}

// Where the stack holds tile (tx, ty) of frame f.
std::size_t stack_index(const frame_sheet& frames, std::size_t f, std::int32_t tx,
                        std::int32_t ty) {
    const auto wide = static_cast<std::size_t>(frames.tiles_wide());
    return (f * stack_rows_per_frame(frames) + static_cast<std::size_t>(ty)) * wide +
           static_cast<std::size_t>(tx);
}

} // namespace

frame_sheet frame_sheet_for(std::int32_t tiles_x, std::int32_t tiles_y, sprite_shape shape) {
    frame_sheet frames{shape, 0, 0};
    frames.frames_x = tiles_x / frames.tiles_wide();
    frames.frames_y = tiles_y / frames.tiles_high();
    return frames;
}

cut_picture stack_frames(const cut_picture& sheet, const frame_sheet& frames) {
    std::vector<stack_piece> pieces;
    pieces.reserve(frames.frame_count());
    for (std::size_t f = 0; f < frames.frame_count(); ++f) {
        const auto fx = static_cast<std::int32_t>(f % static_cast<std::size_t>(frames.frames_x));
        const auto fy = static_cast<std::int32_t>(f / static_cast<std::size_t>(frames.frames_x));
        pieces.push_back({0, fx * frames.tiles_wide(), fy * frames.tiles_high(),
                          frames.tiles_wide(), frames.tiles_high()});
    }
    const tiled_picture source = sheet.view();
    picture_stack stack = stack_pieces({&source, 1}, pieces);
    stack.stacked.frame_tiles =
        stack_rows_per_frame(frames) * static_cast<std::size_t>(frames.tiles_wide());
    return std::move(stack.stacked);
}

std::vector<std::size_t> find_sheet_tiles(const frame_sheet& frames) {
    std::vector<std::size_t> where;
    where.reserve(frames.frame_count() * frames.tiles_per_frame());
    const std::int32_t tiles_x = frames.frames_x * frames.tiles_wide();
    const std::int32_t tiles_y = frames.frames_y * frames.tiles_high();
    for (std::int32_t y = 0; y < tiles_y; ++y)
        for (std::int32_t x = 0; x < tiles_x; ++x) {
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
    for (std::size_t f = 0; f < frames.frame_count(); ++f)
        for (std::int32_t ty = 0; ty < frames.tiles_high(); ++ty)
            for (std::int32_t tx = 0; tx < frames.tiles_wide(); ++tx)
                where.push_back(stack_index(frames, f, tx, ty));
    return where;
}

} // namespace vardel
