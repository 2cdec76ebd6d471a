// Other consoles' tile data: each console's tiles, map entries and palettes as its video
// hardware reads them, from slots, map cells and palettes with 6-bit levels.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// One entry of a background map before a console encodes it: the stored tile it shows, its
// palette (numbered as the console's hardware numbers them), and its flips.
struct map_cell {
    std::uint32_t tile = 0;
    std::uint8_t palette = 0;
    bool flip_h = false;
    bool flip_v = false;
};

// A 6-bit level cut to a console's `bits` (3, 4 or 5): the level the console stores.
constexpr std::uint8_t cut_level(std::uint8_t level6, int bits) {
    return static_cast<std::uint8_t>(level6 >> (6 - bits));
}

// Every encoder below writes its bytes in the order the console's video memory holds them, so
// a plain copy or DMA of the bytes loads them; maps come in the cells' order, one map row after
// another, for the game to copy into its map's rows. Each tile's slots must fit the console's
// bits per pixel and each palette the console's number of entries.

// --- Super Nintendo (SNES) ---
// Tiles: bit planes in pairs, 8 rows of (plane 2k, plane 2k + 1) bytes per pair, pairs in
// order; 16, 32 or 64 bytes a tile for 2, 4 or 8 bits per pixel; bit 7 is the left pixel.
std::vector<std::uint8_t> encode_snes_tiles(std::span<const tile_indices> tiles,
                                            int bits_per_pixel);

// Map entries, little-endian words vhopppcc cccccccc: tile (10 bits), palette (3 bits; the
// 8-bit BG ignores it), priority 0, horizontal and vertical flip.
std::vector<std::uint8_t> encode_snes_map(std::span<const map_cell> cells);

// CGRAM, little-endian words 0bbbbbgg gggrrrrr, the palettes one after another from entry 0:
// 16 entries each for 4 bits per pixel, 4 for 2 bits, one of 256 for 8 bits.
std::vector<std::uint8_t> encode_snes_palettes(std::span<const palette> palettes);

// --- Game Boy Color ---
// Tiles: 16 bytes, each row as (plane 0, plane 1), bit 7 the left pixel. Tiles 0-255 load at
// $8000 of video memory bank 0, tiles 256-511 at $8000 of bank 1 (the map's bank bit).
std::vector<std::uint8_t> encode_gbc_tiles(std::span<const tile_indices> tiles);

// The tile map (video memory bank 0): one byte a cell, the tile's number within its bank.
std::vector<std::uint8_t> encode_gbc_map(std::span<const map_cell> cells);

// The attribute map (bank 1, same addresses as the tile map): one byte a cell,
// p y x 0 b c c c: palette (0-7), tile bank (tile >= 256), x and y flip, priority 0.
std::vector<std::uint8_t> encode_gbc_attributes(std::span<const map_cell> cells);

// Background palette memory through BCPS/BCPD: 8 palettes of 4 little-endian words
// 0bbbbbgg gggrrrrr. Every color is shown, slot 0 too.
std::vector<std::uint8_t> encode_gbc_palettes(std::span<const palette> palettes);

// --- PC Engine ---
// Tiles (VDC characters): 16 little-endian words, rows 0-7 as (plane 0 low byte, plane 1 high
// byte), then rows 0-7 as (plane 2, plane 3); bit 7 the left pixel.
std::vector<std::uint8_t> encode_pce_tiles(std::span<const tile_indices> tiles);

// BAT entries, little-endian words pppp cccc cccc cccc: palette (0-15) and character number,
// the video memory word address / 16 of the stored tile: `first_character` is where tile 0 is
// loaded. Backgrounds have no flips: cells must have none.
std::vector<std::uint8_t> encode_pce_map(std::span<const map_cell> cells,
                                         std::uint32_t first_character);

// VCE color table from entry 0: 16 entries a palette, little-endian words 0000 000g ggrr rbbb.
// Slot 0 of every background palette shows entry 0, palette 0's slot 0.
std::vector<std::uint8_t> encode_pce_palettes(std::span<const palette> palettes);

// --- WonderSwan Color ---
// 4-bit tiles, 32 bytes: planar (each row as planes 0-3, bit 7 the left pixel) or packed (each
// row as 4 bytes of two pixels, the left one in the high nibble). Tiles 0-511 load at $4000,
// tiles 512-1023 at $8000 (the map's bank bit).
std::vector<std::uint8_t> encode_wsc_tiles(std::span<const tile_indices> tiles, bool packed);

// Screen entries, little-endian words vhbp pppt tttt tttt: tile within its bank (9 bits),
// palette (0-15), bank (tile >= 512), horizontal and vertical flip.
std::vector<std::uint8_t> encode_wsc_map(std::span<const map_cell> cells);

// Palette memory at $FE00: 16 entries a palette, little-endian words 0000 rrrr gggg bbbb. In
// the 4-bit modes slot 0 of every palette is transparent: the background color shows there.
std::vector<std::uint8_t> encode_wsc_palettes(std::span<const palette> palettes);

} // namespace vardel
