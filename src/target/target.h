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
