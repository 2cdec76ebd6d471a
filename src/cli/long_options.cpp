// The table of long options, and the help that lists them.
#include "cli/long_options.h"
#include "raw/raw.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace vardel {
namespace {

// A whole decimal number from 0 to `most`, digits only; none for anything else.
std::optional<int> parse_count(std::string_view text, int most) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "-0" as 0, which the upper bound would let through, so the sign is refused
    // by itself. It stops without an error at the x of "12x", which the end test catches, and
    // reports a number too large for int as an error instead of wrapping.
    if (text.empty() || text.front() == '-' || error != std::errc{} ||
        end != text.data() + text.size() || value > most)
        return std::nullopt;
    return value;
}

// RRGGBB in hex, a leading # allowed; none for anything else.
std::optional<std::uint32_t> parse_rgb(std::string_view value) {
    std::string_view digits = value;
    if (digits.starts_with('#')) digits.remove_prefix(1);
    std::uint32_t rgb = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    // The length is tested first, so front() is not reached on empty text. "#FF00FF" gives
    // 0xFF00FF, with red in the high byte; the short form "F0F" is refused, and so is "0xFF00",
    // where reading stops at the x.
    if (digits.size() != 6 || error != std::errc{} || end != digits.data() + digits.size() ||
        digits.front() == '+' || digits.front() == '-')
        return std::nullopt;
    return rgb;
}

std::string set_transparent(run_settings& s, std::string_view value) {
    const std::optional<std::uint32_t> key = parse_rgb(value);
    if (!key)
        return "\nBad color for --transparent: \"" + std::string(value) +
               "\" (give RRGGBB in hex, e.g. FF00FF)";
    // Key and switch are set together, and only after the color parsed, so a bad value leaves both
    // as they were.
    s.layers.transparent_key = *key;
    s.layers.transparency = true;
    return {};
}

std::string set_backdrop(run_settings& s, std::string_view value) {
    // The optional is stored before it is tested: a bad color also clears a backdrop set earlier,
    // which does no harm as the message ends the run.
    s.backdrop = parse_rgb(value);
    if (!s.backdrop)
        return "\nBad color for --backdrop: \"" + std::string(value) +
               "\" (give RRGGBB in hex, e.g. 000000)";
    return {};
}

std::string set_first_palette(run_settings& s, std::string_view value) {
    const std::optional<int> n = parse_count(value, color_table_entries - 1);
    if (!n) return "\nBad number for --first-palette: \"" + std::string(value) + "\"";
    s.layers.first_palette = *n;
    // Tells --first-palette=0 from no option at all, which the number alone could not.
    s.first_palette_given = true;
    return {};
}

// A tile number that the console's map entries reach (scan_arguments knows the console first).
std::string set_first_tile(run_settings& s, std::string_view value) {
    // The range follows the console, so s.target must be settled before this runs; a --target
    // later on the command line counts too, because scan_arguments looks for it in advance.
    const std::uint32_t tiles = rules_for(s.target).map_tiles;
    const std::optional<int> n = parse_count(value, static_cast<int>(tiles) - 1);
    if (!n)
        return "\nBad number for --first-tile: \"" + std::string(value) + "\" (0 to " +
               std::to_string(tiles - 1) + ")";
    s.layers.first_tile = *n;
    // checks_text_map reads this flag: a given first tile, even 0, makes a plain -r map subject to
    // the limits of a GBA map.
    s.first_tile_given = true;
    return {};
}

std::string set_palette_file(run_settings& s, std::string_view value) {
    // "--palettes=" arrives here with an empty value. The file itself is not opened at this point.
    if (value.empty()) return "\n--palettes needs a file name";
    s.palette_file = value;
    return {};
}

// IN_FILE,OUT_FILE: the last comma parts them, so only the output name must be free of commas.
std::string add_picture(run_settings& s, std::string_view value) {
    const std::size_t comma = value.rfind(',');
    // Refuses a missing comma and an empty name on either side. "a,b.bmp,out" is parted at its
    // last comma into "a,b.bmp" and "out".
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == value.size())
        return "\n--picture needs IN_FILE,OUT_FILE, not \"" + std::string(value) + "\"";
    // Each --picture adds an entry and replaces none. The order matters: add_gba_files takes entry
    // i - 1 for picture i.
    s.more_pictures.push_back(
        {std::string(value.substr(0, comma)), std::string(value.substr(comma + 1))});
    return {};
}

// The value is unnamed because the option's row has an empty value_name, so the scan passes no
// text.
std::string set_shared_tiles(run_settings& s, std::string_view) {
    s.shared_tiles = true;
    return {};
}

// The shapes of the GBA's objects: square, wide, tall.
constexpr std::string_view sprite_shapes =
    "8x8, 16x16, 32x32, 64x64, 16x8, 32x8, 32x16, 64x32, 8x16, 8x32, 16x32, 32x64";

// Objects always keep slot 0 for the pixels they do not draw.
std::string set_sprites(run_settings& s, std::string_view value) {
    s.sprites = parse_sprite_shape(value);
    if (!s.sprites)
        return "\nBad shape for --sprites: \"" + std::string(value) +
               "\" (the GBA's objects: " + std::string(sprite_shapes) + ")";
    // Turns on slot 0 without a key color, unlike --transparent, which sets both.
    s.layers.transparency = true;
    return {};
}

// X,Y,W,H in pixels, each a whole decimal number; the width and height at least 1.
std::string set_area(run_settings& s, std::string_view value) {
    std::int32_t fields[4];
    std::string_view rest = value;
    for (int i = 0; i < 4; ++i) {
        // The last field takes all that remains, so a fifth number is refused: in "0,0,8,8,9" it
        // would be "8,9", which parse_count rejects at the comma.
        const std::size_t comma = i < 3 ? rest.find(',') : rest.size();
        // A missing comma counts as a bad field. The cap of 1 << 20 on each number keeps a sum
        // such as X + W at 2097152 or less, well inside 32 bits.
        const std::optional<int> n = comma == std::string_view::npos
                                         ? std::nullopt
                                         : parse_count(rest.substr(0, comma), 1 << 20);
        if (!n || (i >= 2 && *n == 0))
            return "\nBad area for --area: \"" + std::string(value) +
                   "\" (give X,Y,W,H in pixels, e.g. 0,0,64,64)";
        fields[i] = *n;
        // Steps past the field and its comma. After the last field there is no comma, and
        // remove_prefix beyond the end would be undefined, so the step is held to what is left.
        rest.remove_prefix(std::min(rest.size(), comma + 1));
    }
    s.area = picture_area{fields[0], fields[1], fields[2], fields[3]};
    return {};
}

std::string set_keep_indices(run_settings& s, std::string_view) {
    s.keep_indices = true;
    return {};
}

std::string set_refine(run_settings& s, std::string_view) {
    s.choices.refine = true;
    return {};
}

std::string set_format(run_settings& s, std::string_view value) {
    // Names are compared exactly, so "C" is refused. A later --format replaces an earlier one.
    if (value == "c")
        s.encode.format = source_format::c;
    else if (value == "asm")
        s.encode.format = source_format::assembly;
    else
        return "\n--format takes c or asm";
    return {};
}

std::string set_compress(run_settings& s, std::string_view value) {
    const std::optional<array_compression> c = parse_array_compression(value);
    if (!c)
        return "\n--compress takes lz77, rle or huffman (tiles and map), or each array's: "
               "tiles:, map: and pal: with lz77, rle, huffman or none";
    // Tiles and map in LZ77 is the form that --compress=lz77 has always written.
    s.encode.lz77 =
        c->tiles == compression::lz77 && c->map == compression::lz77 && c->pal == compression::none;
    // Only one of the two forms is active at a time, so nothing is compressed twice. Both fields
    // are written on each call, so a later --compress replaces an earlier one entirely.
    s.encode.arrays = s.encode.lz77 ? array_compression{} : *c;
    return {};
}

// Stores the layout alone. Whether it goes with the output mode, shared tiles or the picture's
// size is judged later, by check_gba_settings and check_background_size.
std::string set_map(run_settings& s, std::string_view value) {
    if (value == "screenblocks")
        s.encode.layout = map_layout::screenblocks;
    else if (value == "affine")
        s.encode.layout = map_layout::affine;
    else
        return "\n--map takes screenblocks or affine";
    return {};
}

std::string set_dither(run_settings& s, std::string_view value) {
    if (value == "diffusion")
        s.choices.dither = dither_method::diffusion;
    else if (value == "ordered")
        s.choices.dither = dither_method::ordered;
    else if (value == "none")
        s.choices.dither = dither_method::none;
    else
        return "\n--dither takes diffusion, ordered or none";
    return {};
}

// A whole number of tiles that the console's map can address.
std::string set_max_tiles(run_settings& s, std::string_view value) {
    const std::size_t most = rules_for(s.target).map_tiles;
    std::size_t n = 0;
    for (const char c : value) {
        // The bound is tested before the next digit is added, so n cannot overflow however long
        // the text is. With a limit of 1024, "10250" reaches 1025 and stops at its last digit,
        // while "1025" runs to its end and is refused below.
        if (c < '0' || c > '9' || n > most) {
            n = 0;
            break;
        }
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    // Zero stands for each kind of bad text: empty, with a character that is no digit, or too
    // long. That is why 0 itself cannot be a valid limit.
    if (n < 1 || n > most) return "\n--max-tiles takes a number from 1 to " + std::to_string(most);
    s.choices.budget.max_tiles = n;
    return {};
}

// Applied twice for one command line: find_target calls it on scratch settings and ignores the
// message, then the scan calls it again and reports a bad name. It must therefore do nothing but
// set the target.
std::string set_target(run_settings& s, std::string_view value) {
    const console_rules* rules = find_console(value);
    if (!rules)
        return "\nUnknown console for --target: \"" + std::string(value) +
               "\" (gba, nds, snes, gbc, pce, wsc or md)";
    s.target = rules->id;
    return {};
}

std::string ask_for_help(run_settings& s, std::string_view) {
    // Help and version share one field, so the later of the two wins. The scan returns before it
    // reports bad options or missing arguments, so help is shown even on a faulty command line.
    s.request = run_request::help;
    return {};
}

std::string ask_for_version(run_settings& s, std::string_view) {
    s.request = run_request::version;
    return {};
}

// The scan and the help both read this table, so a new option needs only its row and its function.
// The second column also decides the parsing: if it is empty, the next argument is not taken as a
// value and --name=value is not recognized. Row order is the order in the help.
constexpr long_option long_options[] = {
    {"refine", "", "improve the groups and palettes for a closer picture (slower)", set_refine},
    {"format", "c|asm", "with -r or -d: C or assembly sources and a header", set_format},
    {"compress", "HOW", "with -r or -d: lz77, rle or huffman, or tiles:,map:,pal: each",
     set_compress},
    {"map", "LAYOUT", "with -r or -d: screenblocks or affine background maps", set_map},
    {"dither", "METHOD", "diffusion (default), ordered (tile by tile) or none", set_dither},
    {"max-tiles", "N", "merge the most alike tiles until at most N differ (for -d)", set_max_tiles},
    {"transparent", "RRGGBB", "make the pixels of this color transparent (slot 0)",
     set_transparent},
    {"backdrop", "RRGGBB", "with -r or -d: the backdrop, palette 0's slot 0 in the .pal",
     set_backdrop},
    {"first-palette", "N", "number the palettes from bank N in the map and the preview",
     set_first_palette},
    {"first-tile", "N", "number the tiles from N in the map", set_first_tile},
    {"palettes", "FILE", "convert with the palettes of FILE (.pal, GIMP .gpl or JASC-PAL)",
     set_palette_file},
    {"picture", "IN,OUT", "one more picture with the same palettes, written to OUT", add_picture},
    {"shared-tiles", "", "with -d: one tile set for all the pictures", set_shared_tiles},
    {"sprites", "WxH", "a sheet of WxH frames as GBA objects, one palette per frame", set_sprites},
    {"area", "X,Y,W,H", "convert only the part of the picture W x H pixels from X,Y", set_area},
    {"keep-indices", "", "keep an indexed picture's palettes and slots as drawn", set_keep_indices},
    {"target", "NAME", "the console: gba (default), nds, snes, gbc, pce, wsc or md", set_target},
    {"help", "", "print this help and exit", ask_for_help},
    {"version", "", "print the version and exit", ask_for_version},
};

} // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep
// pointers to its rows, as find_long_option does.
std::span<const long_option> list_long_options() { return long_options; }

// usage_text in scan_arguments.cpp spells out the version number too, so the two have to be
// changed together.
std::string version_text() { return "vardel 1.2\n"; }

std::string help_text() {
    std::string text =
        "Usage: vardel [-b | -r | -d] [options] pal_cnt pal_size in_file out_file\n"
        "Converts a BMP or PNG picture into GBA tiles with pal_cnt palettes of\n"
        "pal_size colors each (0: 15 colors and a transparent slot 0).\n"
        "  -b                      write out_file.bmp, an 8-bit preview (default)\n"
        "  -r                      write raw GBA data: out_file.gfx, .map, .pal\n"
        "  -d                      raw data with each repeated or mirrored tile once\n";
    // Matches the spacing typed by hand in the lines for -b, -r and -d above; changing one means
    // changing the other.
    constexpr std::size_t column = 26; // where the help of every option starts
    for (const long_option& o : long_options) {
        std::string form = "  --";
        form.append(o.name);
        if (!o.value_name.empty()) form.append("=").append(o.value_name);
        // Pads the form to the column, or by one space if it is too long, so that form and help
        // never run together: "  --refine" has 10 characters and gets 16 spaces, while a form of
        // 26 would get one and push its help to column 27.
        form.resize(std::max(column, form.size() + 1), ' ');
        text += form + std::string(o.help) + "\n";
    }
    // These are the shapes of sprite_shapes again, grouped for reading, so a change there has to
    // be made here as well.
    text += "Sprite shapes of --sprites (WxH, in pixels):\n"
            "  square 8x8, 16x16, 32x32, 64x64; wide 16x8, 32x8, 32x16, 64x32;\n"
            "  tall 8x16, 8x32, 16x32, 32x64\n"
            "grit's command line in grit's place: vardel grit SOURCE... [grit options]\n"
            "A whole project's graphics: vardel build [--jobs=N] [--out=FOLDER] [--quiet] [DIR]\n"
            "Every option, message and exit status: man vardel\n";
    return text;
}

} // namespace vardel
