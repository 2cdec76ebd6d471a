// Sprites: a sheet of frames made into GBA objects, one palette per frame and each frame's tiles
// one after the other (the objects' 1D tile mapping).
#pragma once

#include "common/common.h"
#include "encode/encode.h"
#include "tiles/tiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vardel {

// The size of one frame in pixels: one of the GBA's twelve object shapes.
struct sprite_shape {
    int width = 8;
    int height = 8;

    friend bool operator==(const sprite_shape&, const sprite_shape&) = default;
};

// The shape that "WxH" names, when it is one the GBA draws: 8x8, 16x16, 32x32, 64x64, 16x8,
// 32x8, 32x16, 64x32, 8x16, 8x32, 16x32 or 32x64. None for any other text.
std::optional<sprite_shape> parse_sprite_shape(std::string_view text);

// The codes of a shape in the object attributes: attribute 0 bits 14-15 (0 square, 1 wide,
// 2 tall) and attribute 1 bits 14-15 (the size within that shape, 0 to 3).
struct object_codes {
    int shape = 0;
    int size = 0;
};
object_codes object_codes_for(sprite_shape shape);

// The whole frames of a sheet, frames_x in a row and frames_y rows, numbered left to right and
// then top to bottom.
struct frame_sheet {
    sprite_shape shape;
    std::int32_t frames_x = 0;
    std::int32_t frames_y = 0;

    std::int32_t tiles_wide() const { return shape.width / tile_size; }
    std::int32_t tiles_high() const { return shape.height / tile_size; }
    std::size_t tiles_per_frame() const {
        return static_cast<std::size_t>(tiles_wide()) * static_cast<std::size_t>(tiles_high());
    }
    std::size_t frame_count() const {
        return static_cast<std::size_t>(frames_x) * static_cast<std::size_t>(frames_y);
    }
};

// The frames that lie whole in a picture of tiles_x by tiles_y tiles; the tiles right of them
// and below them belong to none.
frame_sheet frame_sheet_for(std::int32_t tiles_x, std::int32_t tiles_y, sprite_shape shape);

// The frames of `sheet` as one picture to convert, one frame wide: each frame's tiles row by
// row, the next frame below, with frame_tiles a frame's tiles and frame_rows its tile rows, so
// that no error of the diffusion crosses from one frame into the next and every frame is
// dithered on its own. The tiles are moved within the sheet's own memory; those that no frame
// holds are dropped.
cut_picture stack_frames(cut_picture&& sheet, const frame_sheet& frames);

// Where the stack holds each tile of the sheet's frames, in the sheet's order (rows of frames_x
// frames' tiles from the top-left), as the preview shows them.
std::vector<std::size_t> find_sheet_tiles(const frame_sheet& frames);

// Where the stack holds each tile of the frames, frame after frame and each row by row: the order
// of the tiles in object video memory.
std::vector<std::size_t> find_object_tiles(const frame_sheet& frames);

// The values (slots, groups) of the stack's tiles at `where`, in that order.
template <class value>
std::vector<value> pick_tiles(std::span<const value> stacked, std::span<const std::size_t> where) {
    std::vector<value> values;
    values.reserve(where.size());
    for (const std::size_t at : where) values.push_back(stacked[at]);
    return values;
}

// A frame table entry: the number of the frame's first tile in bits 0-9, in the 32-byte units of
// object video memory; the stored frame shown mirrored left-right (bit 10) and top-bottom (bit
// 11); the palette bank in bits 12-15 (0 with 256 colors). Without the flip bits it is the
// object's attribute 2; the flips belong in attribute 1's bits 12 and 13.
inline constexpr std::uint32_t frame_flip_h = flip_bits(1);
inline constexpr std::uint32_t frame_flip_v = flip_bits(2);
inline constexpr int frame_bank_shift = 12;

// The objects of a converted sheet: `objects` the slots and groups of every frame's tiles in
// object order (find_object_tiles), a frame's palette its tiles' group. gfx holds the tiles (4 or 8
// bits a pixel as pal_slots asks), map the frame table, one 16-bit entry per frame, pal the
// palettes, each padded to a 16-entry bank in the 4-bit layout. Tiles are numbered from
// layers.first_tile and banks from layers.first_palette. With `deduplicate` a frame equal to an
// earlier stored one, as it is or mirrored left-right, top-bottom or both (tried in that order),
// shares its tiles. The layout's tile_count counts the stored tiles (an 8-bit one takes two tile
// numbers); neither they nor a bank are limited here.
gba_data encode_sprites(const converted_tiles& objects, const frame_sheet& frames, int pal_slots,
                        bool deduplicate, const layer_settings& layers);

} // namespace vardel
