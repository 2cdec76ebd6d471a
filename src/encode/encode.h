// The output encodings of the GBA data: map layouts, the BIOS's LZ77, run-length and Huffman
// formats, and C or assembly sources.
#pragma once

#include "common/common.h"
#include "raw/raw.h"
#include "save/save.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

// How the map is laid out: a picture's rows, the screen blocks of a text background, or an
// affine background's bytes.
enum class map_layout { rows, screenblocks, affine };

// How the data is written: the raw files .gfx, .map and .pal, or C or assembly with a header.
enum class source_format { raw, c, assembly };

// The BIOS's decompression formats an array may be written in.
enum class compression { none, lz77, rle, huffman };

// How each array is compressed on its own (--compress=tiles:...,map:...,pal:...).
struct array_compression {
    compression tiles = compression::none;
    compression map = compression::none;
    compression pal = compression::none;

    bool any() const {
        return tiles != compression::none || map != compression::none || pal != compression::none;
    }
    friend bool operator==(const array_compression&, const array_compression&) = default;
};

// The arrays' compression that `text` names: one method for tiles and map (`lz77` as ever), or
// each array's (`tiles:M,map:M,pal:M`), or up to three methods for tiles, map and palettes in
// that order; methods lz77, rle, huffman, and none for an array named. Nothing for other text.
std::optional<array_compression> parse_array_compression(std::string_view text);

// What the command line asks of the encodings; the defaults write the raw files as they are.
struct encoding {
    map_layout layout = map_layout::rows;
    bool lz77 = false; // tiles and map compressed for the BIOS's LZ77UnComp calls
    source_format format = source_format::raw;
    array_compression arrays{}; // any other compression, array by array

    bool is_plain() const {
        return layout == map_layout::rows && !lz77 && !arrays.any() && format == source_format::raw;
    }
};

// What a loader of a sheet of sprites needs: its frames in place of a map.
struct sprite_counts {
    std::size_t frame_count = 0;
    int frame_width = 0;  // pixels
    int frame_height = 0; // pixels
    std::size_t tiles_per_frame = 0;
    std::int32_t frames_per_row = 0; // of the sheet
    int object_shape = 0;            // object attribute 0 bits 14-15
    int object_size = 0;             // object attribute 1 bits 14-15
};

// What a loader needs besides the bytes, in the counts the header of the sources gives.
struct gba_layout {
    std::size_t tile_count = 0;             // tiles in gfx
    int bits_per_pixel = 4;                 // 4 or 8
    std::int32_t map_width = 0;             // map entries per row
    std::int32_t map_height = 0;            // rows of the map
    int bg_size = -1;                       // BGxCNT bits 14-15 of the background; -1: rows layout
    bool affine = false;                    // one byte per map entry
    std::int32_t pal_count = 0;             // palettes in pal
    int pal_entries = 0;                    // entries per palette in pal
    bool lz77 = false;                      // gfx and map hold LZ77 streams
    std::int32_t first_bank = 0;            // the palette bank of pal's first palette
    std::uint32_t first_tile = 0;           // the tile number that gfx's first tile has in the map
    std::optional<sprite_counts> sprites{}; // objects: the map is their frame table, not compressed
    array_compression arrays{};             // compressed array by array (lz77 false then)
    std::string_view platform = "GBA";      // as the sources name it: the DS reads the same data
};

struct gba_data {
    raw_data raw;
    gba_layout layout;
};

// The data of -r or -d for a text background, with its counts: tiles_x by tiles_y map entries,
// pal_cnt palettes of pal_slots colors.
gba_data describe_text_data(raw_data raw, int pal_slots, std::int32_t tiles_x, std::int32_t tiles_y,
                            std::int32_t pal_cnt);

// The size code (BGxCNT bits 14-15) of the smallest text background of 32 or 64 tiles each way
// that holds tiles_x by tiles_y tiles: 0 256x256, 1 512x256, 2 256x512, 3 512x512 pixels; nothing
// when a side exceeds 64 tiles.
std::optional<int> text_bg_size_for(std::int32_t tiles_x, std::int32_t tiles_y);

// The size code of the smallest square affine background that holds them: 0 128, 1 256, 2 512,
// 3 1024 pixels each way; nothing beyond 128 tiles.
std::optional<int> affine_bg_size_for(std::int32_t tiles_x, std::int32_t tiles_y);

// Tiles for an affine background, tiles_x by tiles_y of them: a byte per pixel holding the pixel's
// entry in the whole color table (its tile's group, numbered from layers.first_palette, times
// pal_slots plus its slot; 0, which the GBA does not draw, for a transparent pixel), the
// palettes one after the other as the one 256-color palette an affine background reads, and a
// map of one byte per tile, rows from the top-left, tiles numbered from layers.first_tile. With
// `deduplicate` equal tiles are stored once, in the order of first appearance; an affine map has
// no flip bits, so mirrored tiles stay apart. Tile numbers above 255 keep their low byte: the
// caller checks first_tile + tile_count against affine_tile_limit.
gba_data encode_affine(const converted_tiles& picture, int pal_slots, std::int32_t tiles_x,
                       std::int32_t tiles_y, bool deduplicate, const layer_settings& layers = {});

// The rows map of `data` laid out as the background of `bg_size`: for a text background its
// 32x32 screen blocks in the order the GBA reads them, for an affine one its square of bytes.
// Where the picture does not fill the background, the entries outside it name a tile whose pixels
// are all slot 0, which shows what lies behind: the first such tile, or one added after the others.
gba_data lay_out_text_map(gba_data data, int bg_size);
gba_data lay_out_affine_map(gba_data data, int bg_size);

// The largest size the LZ77 header can give: 24 bits.
inline constexpr std::size_t lz77_size_limit = 0xFFFFFF;

// `data` in the GBA BIOS's LZ77 format (LZ77UnCompWram, LZ77UnCompVram): the header word 0x10 |
// size << 8, then groups of a flag byte and eight items, each a byte as it is (flag bit 0) or a
// copy of 3 to 18 bytes from 2 to 4096 bytes back (flag bit 1, two bytes). No copy reads the byte
// just before it, which LZ77UnCompVram still holds back until it writes a halfword. Padded with
// zeros to a multiple of 4 bytes. The parse takes the fewest bits; at most lz77_size_limit bytes.
std::vector<std::uint8_t> compress_lz77(std::span<const std::uint8_t> data);

// The same, trying up to `search_depth` earlier places with the same three bytes at each
// position (compress_lz77 tries 16); with lz77_whole_window, every one in the window, for the
// longest match at each position and so the fewest bits of any parse.
inline constexpr int lz77_whole_window = 4096;
std::vector<std::uint8_t> compress_lz77_searching(std::span<const std::uint8_t> data,
                                                  int search_depth);

// `data` in the GBA BIOS's run-length format (RLUnCompWram, RLUnCompVram): the header word
// 0x30 | size << 8, then blocks of a flag byte and its data: a run of 3 to 130 equal bytes (flag
// 0x80 | length - 3, the byte) or 1 to 128 bytes as they are (flag length - 1, the bytes). Every
// run of three or more equal bytes is a run, the bytes between them go in blocks of up to 128,
// which gives the bytes grit writes. Padded with zeros to a multiple of 4 bytes; at most
// lz77_size_limit bytes. RLUnCompVram writes halfwords, so it leaves out an odd last byte.
std::vector<std::uint8_t> compress_rle(std::span<const std::uint8_t> data);

// `data` in the GBA BIOS's Huffman format (HuffUnComp) with symbols of `bits` 4 or 8: the header
// word 0x20 | bits | size << 8, the tree (a size byte, the root, then pairs of nodes, each joined
// node with its children in one of the 64 pairs after its own), padded so that the codes start
// on a word, then the codes in 32-bit words, bit 31 first; 4-bit symbols are each byte's low
// nibble, then its high one. The BIOS writes words, so it decodes up to a whole word past the
// size: the data is coded as if padded with zeros to a multiple of 4 bytes. At most
// lz77_size_limit bytes.
std::vector<std::uint8_t> compress_huffman(std::span<const std::uint8_t> data, int bits);

// `data` in the format `c`: as it is, or compress_lz77's, compress_rle's or compress_huffman's
// (of 4 or 8 bits, whichever is shorter; 8 on a tie).
std::vector<std::uint8_t> compress_array(std::span<const std::uint8_t> data, compression c);

// The arrays of `data` compressed as `c` asks, each on its own; the frame table of sprites is
// never compressed.
gba_data compress_gba_arrays(gba_data data, const array_compression& c);

// The tiles and the map of `data` compressed with compress_lz77; the palettes, and the frame table
// of sprites, stay as they are.
gba_data compress_gba_data(gba_data data);

// The C identifier made from the file name of `out_file`: its last path part, each character that
// cannot stand in an identifier replaced with '_', "img_" before a leading digit, "img" if empty.
std::string identifier_for_path(std::string_view out_file);

// The arrays of a picture's data that another picture's files hold, by that picture's
// identifier; empty where the picture's own files hold them.
struct borrowed_arrays {
    std::string tiles;
    std::string pal;
};

// The files of `data`: out_file + ".gfx", ".map", ".pal" (raw), or + ".c" or ".s" with + ".h",
// whose symbols begin with identifier_for_path(out_file). A borrowed array has no file (raw) or
// no data of its own (sources): the header declares the other picture's array, and names it by
// this picture's symbol too.
std::vector<output_file> list_output_files(const std::string& out_file, gba_data data,
                                           source_format format,
                                           const borrowed_arrays& borrowed = {});

} // namespace vardel
