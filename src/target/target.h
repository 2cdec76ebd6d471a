// Other consoles' tile data: each console's tiles, map entries and palettes as its video
// hardware reads them, from slots, map cells and palettes with 6-bit levels.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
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

// --- The consoles that --target names ----------------------------------------------------

enum class console { gba, nds, snes, gbc, pce, wsc, md };

// How a console shows the pixels of slot 0 of a background palette: as the layer behind, the
// backdrop where none lies behind (the first palette's slot 0 as vardel's outputs load it), or
// drawn in the palette's own color (the Game Boy Color). The PC Engine's slot 0 of every palette
// is one color table entry, the first palette's slot 0: it shows as the backdrop does.
enum class slot_zero { transparent, drawn, shared };

// What a console's backgrounds take, as --target checks them and its writers write them.
struct console_rules {
    console id = console::gba;
    std::string_view name;  // as --target names it
    std::string_view title; // as its messages name it
    int color_bits = gba_color_bits;
    slot_zero slot_zero_rule = slot_zero::transparent;
    bool flips = true;              // a map entry mirrors its tile either way
    std::uint32_t map_tiles = 1024; // tile numbers a map entry reaches
    std::uint32_t default_first_tile = 0;
    std::uint8_t widen_step = 0;    // the emulator's 8-bit level for level 1; 0: bits repeated
    bool holds_transparency = true; // its backgrounds leave pixels of slot 0 undrawn
};

// The rules of each console, and of the one that `name` names; nothing for another name.
const console_rules& rules_for(console c);
const console_rules* find_console(std::string_view name);

// The bits per pixel of a console's background tiles for palettes of `slots` entries, 0 where
// none of its layouts holds them: the GBA and the DS 4 up to 16 entries, else 8; the SNES 2 up
// to 4, 4 up to 16, else 8 (mode 3); the Game Boy Color 2 up to 4; the others 4 up to 16.
int bits_per_pixel_for(const console_rules& rules, int slots);

// The palettes that a map of that layout names: 16 on the GBA and the DS (4 bits, or the DS's
// extended palettes at 8), 8 on the SNES at 2 and 4 bits and on the Game Boy Color, 16 on the PC
// Engine and the WonderSwan, 4 on the Mega Drive; 1 where the map names none (the GBA's 8-bit
// layout and the SNES's mode 3).
int palettes_for(const console_rules& rules, int slots);

// The entries a palette takes in the console's palette memory: 4, 16 or 256 by the bits per
// pixel; in a one-palette layout of 8 bits just its own.
int palette_stride_for(const console_rules& rules, int slots);

// A console level as its emulator widens it to 8 bits: the bits repeated (the DS's, the SNES's
// and the Game Boy Color's 5, the WonderSwan's 4: 17 times), or widen_step times it (the PC
// Engine 36, the Mega Drive 34, as mednafen shows them).
std::uint8_t widen_console_level(const console_rules& rules, std::uint8_t level);

// --- A picture's tiles, map cells and palettes for any console --------------------------------

// How tiles are stored: every tile of the picture, or (`deduplicate`) each distinct one once, in
// the order of first appearance, equal where a cell's tile shows the same slots as it is or,
// with `flips`, mirrored left-right, top-bottom or both (tried in that order). Where the map
// names no palette (`across_palettes` false) only tiles of one palette share. Cells number tiles
// from first_tile and palettes from first_palette.
struct tile_storing {
    bool deduplicate = false;
    bool flips = true;
    bool across_palettes = true;
    std::uint32_t first_tile = 0;
    int first_palette = 0;
};

// The tiles stored so far, for one picture or several that share them.
struct stored_tiles {
    std::vector<tile_indices> tiles;
    std::unordered_map<tile_key, std::uint32_t, tile_key_hash> kept;
};

// The map cells of `picture`, its tiles stored in `store` as `how` says, one cell a tile.
std::vector<map_cell> store_tiles(const converted_tiles& picture, const tile_storing& how,
                                  stored_tiles& store);

// A picture's data as a console's video memory takes it (little-endian but for the Mega
// Drive's big-endian words): its tiles, its map (one entry a cell, the cells' order), the Game
// Boy Color's attribute map, and the palettes, each padded to palette_stride_for entries.
struct console_data {
    std::vector<std::uint8_t> tiles, map, attributes, palettes;
};

console_data encode_console_data(const console_rules& rules, int bits_per_pixel,
                                 std::span<const tile_indices> tiles,
                                 std::span<const map_cell> cells, std::span<const palette> palettes,
                                 int palette_stride);

// What the console shows of a converted picture of tiles_x by tiles_y tiles and palettes of
// `slots` entries, as an 8-bit bitmap: palette g at color table entry (first_palette + g) *
// slots, each level widened as the console's emulator widens it, and a pixel of slot 0 shown by
// the console's rule (the first palette's slot 0 where it shows the backdrop). Where the palettes
// pass 256 entries (the DS's extended palettes), a 24-bit bitmap.
std::vector<std::uint8_t> encode_console_preview(const console_rules& rules,
                                                 const converted_tiles& picture,
                                                 std::int32_t tiles_x, std::int32_t tiles_y,
                                                 int slots, int first_palette);

} // namespace vardel
