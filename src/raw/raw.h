// Raw GBA data: tile graphics, tile map and palettes, little-endian and without headers.
#pragma once

#include "common/common.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vardel {

struct raw_data {
    std::vector<std::uint8_t> gfx; // the tiles, 4 bits per pixel up to 16 slots, else 8
    std::vector<std::uint8_t> map; // one 16-bit entry per tile
    std::vector<std::uint8_t> pal; // every slot of every palette as a 15-bit color
};

// The 4-bit layout serves palettes of up to 16 slots; larger ones take a byte per pixel.
constexpr bool uses_4bpp(int pal_slots) { return pal_slots <= 16; }

// One tile's .gfx bytes: 32 in the 4-bit layout, the left pixel of each pair in the low nibble;
// 64 in the 8-bit layout, a byte per pixel.
void append_tile_bytes(std::vector<std::uint8_t>& gfx, const tile_indices& tile, int pal_slots);

// The .pal bytes: each palette's pal_slots colors, followed by zero entries up to
// `entries_per_palette` (at least pal_slots), so that palette g begins at entry g times it.
std::vector<std::uint8_t> encode_palettes(std::span<const palette> palette_set, int pal_slots,
                                          int entries_per_palette);

// Every tile keeps graphics of its own: map entry t names tile layers.first_tile + t, with the
// bank layers.first_palette + group in bits 12-15 in the 4-bit layout. The .pal holds the
// palettes alone, to be loaded from that bank on.
raw_data encode_raw(const converted_tiles& picture, int pal_slots,
                    const layer_settings& layers = {});

// Map entry bits of a GBA text background.
inline constexpr std::uint32_t map_flip_h = flip_bits(1); // the kept tile mirrored left-right
inline constexpr std::uint32_t map_flip_v = flip_bits(2); // the kept tile mirrored top-bottom
inline constexpr int map_bank_shift = 12;                 // the palette bank, 4-bit layout only

// The bank bits of a 4-bit map entry for a tile of `group`.
constexpr std::uint32_t bank_bits(std::uint8_t group, const layer_settings& layers) {
    return static_cast<std::uint32_t>(layers.first_palette + group) << map_bank_shift;
}

struct deduplicated_raw {
    raw_data raw;
    std::size_t kept_tiles = 0; // distinct tiles, also beyond what the map can address
};

// Stores each distinct tile once, in the order of first appearance. A tile shares the graphics of
// an earlier kept tile that, as it is or mirrored left-right, top-bottom or both (tried in that
// order), has the same slots; the map entry names the kept tile in bits 0-9 with the flip bits,
// and in the 4-bit layout the group in bits 12-15. The 8-bit layout's map has no palette field,
// so there only tiles of one group share. In the 4-bit layout palette g is padded to 16 entries
// and begins at entry 16 g, its GBA palette bank; the 8-bit layout's .pal is encode_raw's.
// Neither the tile number nor the group is limited here: the caller checks kept_tiles against
// map_tile_limit, and the palette count against gba_banks, before writing. Kept tiles
// are numbered from layers.first_tile and banks from layers.first_palette.
deduplicated_raw encode_deduplicated(const converted_tiles& picture, int pal_slots,
                                     const layer_settings& layers = {});

// Several pictures stored as encode_deduplicated stores one, in one tile set: a tile shares the
// graphics of an equal or mirrored tile of any picture, the pictures taken in order. One map per
// picture numbers into the tile set; the .pal is the same.
struct shared_raw {
    std::vector<std::uint8_t> gfx;
    std::vector<std::vector<std::uint8_t>> maps;
    std::vector<std::uint8_t> pal;
    std::size_t kept_tiles = 0;
};

shared_raw encode_shared_tiles(std::span<const converted_tiles> pictures, int pal_slots,
                               const layer_settings& layers);

} // namespace vardel
