// Private to grit's command line: the options as grit looks them up, the settings of a source,
// its picture as grit reads it, the records grit writes and their files.
#pragma once

#include "bitmap/bitmap.h"
#include "grit/grit.h"
#include "save/save.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

// The arguments of a run as grit keeps them: the command line's, then the option file's. An
// option is looked up, not parsed in order: the first argument that begins with its key wins.
struct grit_args {
    std::vector<std::string> tokens; // without the program's name
};

// The command line with the option file's sources inserted before its first option and the
// file's options appended, so that the command line wins any option both give.
grit_args gather_grit_args(std::span<const std::string_view> command_line,
                           const grit_file_tokens& file);

// Where the extension of a file name begins (its dot), or npos where the name has none.
std::size_t find_extension_dot(std::string_view path);

// The path with its extension replaced by `ext` (added where it has none; removed when empty).
std::string replace_extension(std::string_view path, std::string_view ext);

// The option file of a command line: -ff's value when the command line gives it, else the first
// argument with its extension replaced by "grit".
std::string grit_file_for(std::span<const std::string_view> command_line);

// The sources: the arguments before the first one that begins with '-'.
std::vector<std::string> list_grit_sources(const grit_args& a);

// The lookups: whether an argument begins with `key`; the text after the key in that argument,
// or else the next argument, or nothing when the key ends the list; that text as a number
// (strtoul's reading: 0x hex, a leading 0 octal, 0 for anything else).
bool has_option(const grit_args& a, std::string_view key);
std::optional<std::string> option_text(const grit_args& a, std::string_view key);
std::optional<std::uint32_t> option_number(const grit_args& a, std::string_view key);

// The message for the first argument that is neither a source nor an option vardel grit takes
// (nor the value of one), or nothing.
std::string refuse_grit_args(const grit_args& a);

// The settings the arguments give, read as grit reads them, or the message for a value that
// grit would take wrongly or ignore.
parsed_settings parse_grit_settings(const grit_args& a);

// A source picture as grit reads it: indices with a color table as FreeImage sizes it (256
// entries for 8 bits, the ones past the file's a gray ramp; 2^bits for 1 and 4 bits, the rest
// black; a PNG of fewer bits with a tRNS chunk as 8 bits), or colors.
struct grit_source {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 8;                     // 1, 4 or 8 indexed; 16 for colors (-gB's default)
    bool colors = false;              // true color: pixels holds red, green, blue, alpha
    std::vector<color8> palette;      // indexed
    std::vector<std::uint8_t> pixels; // rows from the top
};
grit_source read_grit_source(picture_file&& file);

// The picture as the records are made from it: the area, rounded up to whole blocks, with one
// byte a pixel (an index; depths up to 8) or a 16-bit color (bitmaps of 16 bits).
struct grit_work {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bpp = 8;                       // of the output: 1, 2, 4, 8 or 16
    std::vector<std::uint8_t> indices; // bpp up to 8
    std::vector<std::uint16_t> colors; // bpp 16
    std::vector<color8> palette;       // the indices' color table
    int pal_start = 0;                 // the range of the palette written
    int pal_end = 0;
    std::string transparency_line; // the preface's line on transparency, if any
    bool reduced = false;          // reduced from true color by vardel
};

// The records' source, or the message that ends the run: the area cut out (pixels outside the
// picture 0), the depth resolved, a true-color picture reduced into the layout the options ask
// for, the transparent color or index moved to index 0.
struct prepared_work {
    grit_work work;
    std::string message;
};
prepared_work prepare_grit_work(const grit_settings& s, const grit_source& source);

// Several sources with one palette (-pS, -gS): indexed pictures' palettes merged as grit merges
// them (the first one's index 0, then each color used, in the order of the sources and of their
// indices), true-color pictures reduced together. Every work holds the shared palette, of which
// [pal_start, pal_end) is written.
struct prepared_works {
    std::vector<grit_work> works;
    std::vector<color8> palette;
    int pal_start = 0;
    int pal_end = 0;
    std::string message;
};
prepared_works prepare_shared_works(const grit_settings& s, std::span<const grit_source> sources);

// One 8x8 tile of indices, rows from the top.
using grit_tile = std::array<std::uint8_t, 64>;

// The tiles of the work picture, and the maps that name them.
struct grit_tiling {
    std::vector<grit_tile> tiles;         // with a map: the blank tile first
    std::vector<std::uint16_t> map;       // text entries; with meta tiles, theirs (MetaTiles)
    std::vector<std::uint8_t> affine_map; // -mLa: a byte an entry
    std::vector<std::uint16_t> meta_map;  // with meta tiles and a map: the meta tiles' numbers
    std::size_t mixed_units = 0;          // tiles (objects) whose pixels mixed banks
    std::size_t nearest_pixels = 0;       // of their pixels, those shown with a nearest color
};

// The tiles in grit's order: without a map the area's tiles meta tile by meta tile (or column
// by column with -tc); with one, each distinct tile once (as the reduction finds them equal)
// after a blank tile 0, in the order the map meets them, screen block by screen block with
// -mLs. At 4 bits a tile (an object: a meta tile, or the whole area without a map) takes its
// pixels' bank; a pixel of another bank takes the slot of its color there, or else the nearest.
grit_tiling tile_grit_work(const grit_settings& s, const grit_work& w);

// -gS: the works' maps with one tile set (in `tiles`), each tile of any work once.
std::vector<grit_tiling> tile_shared_works(const grit_settings& s, std::span<const grit_work> works,
                                           std::vector<grit_tile>& tiles);

// One array of grit's output: its name's ending, its bytes as written (compressed with their
// header and padded to a word where asked), its element size.
struct grit_record {
    std::string suffix; // Tiles, Bitmap, Map, MetaTiles, MetaMap, Pal
    std::vector<std::uint8_t> bytes;
    int element = 4;
    grit_compression compression = grit_compression::none;
};

// What the comment block at the top of every file says.
struct grit_description {
    std::int32_t width = 0; // the area
    std::int32_t height = 0;
    int bpp = 8;
    std::string transparency_line;
    bool bitmap = false;
    std::size_t tile_count = 0;
    bool reduced = false; // with a map and reduction: the reduction's letters
    bool reduced_flips = false;
    bool reduced_banks = false;
    int meta_width = 1;
    int meta_height = 1;
    grit_map_layout layout = grit_map_layout::flat;
};

// The records of a source, in grit's order (graphics, map, meta map, palette), those excluded
// left out, and the message that ends the run, if any (too many tiles for the map, too large
// to compress).
struct grit_output {
    std::vector<grit_record> records;
    grit_description description;
    std::size_t mixed_units = 0; // as grit_tiling counts them
    std::size_t nearest_pixels = 0;
    std::string message;
};
grit_output make_grit_records(const grit_settings& s, const grit_work& w);

// A shared run (-gS, -pS): each source's records without the shared arrays (the palette, and
// with -gS the tiles), and in `shared` the records of those alone.
std::vector<grit_output> make_shared_records(const grit_settings& s, const prepared_works& p,
                                             grit_output& shared);

// `data` as grit's compression option asks: as it is, or a stream of the BIOS's formats
// (Huffman of 4 or 8 bits, whichever is shorter; "header": the header word before the bytes),
// padded with zeros to a whole word.
std::vector<std::uint8_t> compress_record(std::span<const std::uint8_t> data, grit_compression c);

// Where a source's files go and the symbol its arrays are named by: the output path (-o, else the
// source's name in the current folder) with the file type's extension, the header beside it;
// the symbol -s, else the output's title (the source's with -fa), made an identifier.
struct grit_names {
    std::string symbol;
    std::string data_path;   // NAME.s or NAME.c; for -ftb the stem of NAME.img.bin ...
    std::string header_path; // NAME.h
};
grit_names name_grit_outputs(const grit_settings& s, std::string_view source);

// The files of a source's output: the header (unless -fh!) and the data file, or grit's binary
// files (NAME.img.bin, .map.bin, .meta.bin, .pal.bin). With -fa `existing` holds the current
// text of each file that exists (by path): the block of the same symbol is replaced there, or
// the new one appended.
struct existing_text {
    std::string path;
    std::string text;
};
std::vector<output_file> write_grit_files(const grit_settings& s, const grit_names& names,
                                          const grit_output& out,
                                          std::span<const existing_text> existing = {});

} // namespace vardel
