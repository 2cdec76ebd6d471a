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

// --- Nintendo DS, main or sub 2D engine, text backgrounds ---------------------------------
// The GBA's formats, little-endian as the ARM9 copies them. Tiles are 8x8: 32 bytes at 4 bits
// a pixel (the left pixel of each pair in the low nibble) or 64 at 8 bits. A text background's
// map entry: tile in bits 0-9 (1024 tiles from its character base), flips in 10 and 11, and
// in 12-15 the palette: one of the 16 palettes of 16 at 4 bits, one of the 16 extended
// palettes of 256 at 8 bits with extended palettes on (DISPCNT bit 30), unused otherwise.
// Colors are BGR555: red in bits 0-4, green in 5-9, blue in 10-14.

inline constexpr std::uint32_t nds_map_tiles = 1024;
inline constexpr int nds_map_palettes = 16;

// Every tile's bytes at `bits_per_pixel` 4 or 8; slots below 16 at 4 bits.
std::vector<std::uint8_t> encode_nds_tiles(std::span<const tile_indices> tiles, int bits_per_pixel);

// The cells' 16-bit map entries in their order; tiles below nds_map_tiles and palettes below
// nds_map_palettes.
std::vector<std::uint8_t> encode_nds_map(std::span<const map_cell> cells);

// Each palette padded to 16 colors at 4 bits, 256 at 8, so that palette p begins at color 16 p
// or 256 p: at 4 bits up to 16 palettes, the standard background palette memory (512 bytes at
// 0x05000000, 0x05000400 for the sub engine); at 8 bits one palette for that memory, or up to
// 16 for one background's 8 KB slot of extended palettes (VRAM bank E, F, G or H).
std::vector<std::uint8_t> encode_nds_palettes(std::span<const palette> palettes,
                                              int bits_per_pixel);

// --- Sega Mega Drive / Genesis, planes A and B ---------------------------------------------
// Big-endian bytes, as the 68000 writes words to the VDP's data port. A tile is 32 bytes, 4
// bytes a row from the top, two pixels a byte, the left one in the high nibble. A name table
// entry: priority in bit 15, palette in 13-14, vertical flip in 12, horizontal flip in 11, the
// tile in 0-10 (2048 tiles, all of the 64 KB VRAM). CRAM holds 4 palettes of 16 9-bit colors,
// 0000BBB0GGG0RRR0; color 0 of each palette is transparent, and the backdrop is whichever
// CRAM color register 7 names.

inline constexpr std::uint32_t md_map_tiles = 2048;
inline constexpr int md_map_palettes = 4;
inline constexpr int md_palette_colors = 16;

// Every tile's 32 bytes; slots below 16.
std::vector<std::uint8_t> encode_md_tiles(std::span<const tile_indices> tiles);

// The cells' name table entries in their order, each with the priority bit set when
// `high_priority`; tiles below md_map_tiles and palettes below md_map_palettes.
std::vector<std::uint8_t> encode_md_map(std::span<const map_cell> cells, bool high_priority);

// At most md_map_palettes palettes of at most md_palette_colors colors, each padded to 16 so
// that palette p begins at CRAM entry 16 p: 32 bytes a palette, for CRAM from address 0.
std::vector<std::uint8_t> encode_md_palettes(std::span<const palette> palettes);

} // namespace vardel
