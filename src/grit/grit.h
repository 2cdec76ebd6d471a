// grit's command line: `vardel grit SOURCE... [options]`, with each source's .grit file, writing
// the files grit writes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

// The option file's tokens: the text of each line up to a '#', split on blanks. Tokens before
// the first one that begins with '-' are more sources.
struct grit_file_tokens {
    std::vector<std::string> sources;
    std::vector<std::string> options;
};
grit_file_tokens split_grit_file(std::string_view text);

// How an array is written: as it is, or in one of the BIOS's formats (grit's -gz, -mz, -pz
// letters !, l, h, r, and 0 for the header word alone before the bytes).
enum class grit_compression { none, lz77, huffman, rle, header };

enum class grit_file_type { assembly, c, binary, none };

enum class grit_map_layout { flat, screenblocks, affine };

// Everything the options set for one source.
struct grit_settings {
    // graphics
    bool gfx = true;                          // -g!: no graphics
    bool bitmap = false;                      // -gb; else tiles (-gt)
    bool mode_given = false;                  // -gt or -gb
    int bpp = 0;                              // -gB; 0: the source's
    std::optional<std::uint32_t> transparent; // -gT: 0xRRGGBB
    bool alpha_bit = false;                   // -gT!: bit 15 on every 16-bit pixel
    int pixel_offset = 0;                     // -ga, -gA
    bool offset_zeros = false;                // -gA: the offset goes to zero pixels too
    int gfx_element = 4;                      // -gu: bytes of an element
    grit_compression gfx_compression = grit_compression::none;
    bool shared_gfx = false; // -gS
    // map
    bool map = false; // any -m..., unless -m!
    bool reduce_tiles = true;
    bool reduce_flips = true;
    bool reduce_banks = false;
    grit_map_layout layout = grit_map_layout::flat;
    std::uint32_t map_base = 0;   // -ma, with -mp's bank
    bool map_bank_forced = false; // -mp
    int map_element = 2;          // -mu
    grit_compression map_compression = grit_compression::none;
    // meta tiles, in tiles
    int meta_width = 1;
    int meta_height = 1;
    bool meta_banks = false; // -MRp
    // palette
    bool pal = true; // -p!: no palette
    int pal_start = 0;
    std::optional<int> pal_end;           // -pe, or -ps + -pn
    std::optional<int> transparent_index; // -pT
    int pal_element = 2;                  // -pu
    grit_compression pal_compression = grit_compression::none;
    bool shared_pal = false; // -pS
    // area, in pixels; right and bottom exclusive
    int area_left = 0;
    int area_top = 0;
    std::optional<int> area_right;
    std::optional<int> area_bottom;
    bool column_major = false; // -tc
    // files
    grit_file_type file_type = grit_file_type::assembly;
    bool header = true;  // -fh!: none
    bool append = false; // -fa
    std::string out_path;
    std::string symbol;
    std::string shared_path;   // -O
    std::string shared_symbol; // -S
    int log_level = 1;         // -W: 1 errors, 2 warnings, 3 status
};

// The settings the arguments give, read as grit reads them, or the message for a value that
// grit would take wrongly or ignore.
struct parsed_settings {
    grit_settings settings;
    std::string message; // empty when the settings are good
};

// The settings that the text of a .grit option file gives its source, with nothing on the
// command line beside it, read as vardel grit reads them; or the message for an option that
// vardel grit does not take.
parsed_settings read_grit_file_settings(std::string_view text);

// Runs grit's command line (the arguments after "grit"), printing every message on `out`.
// Returns the exit status: 0 when every source was converted and written, 1 on any failure.
int run_grit(std::span<const std::string_view> args, std::ostream& out);

} // namespace vardel
