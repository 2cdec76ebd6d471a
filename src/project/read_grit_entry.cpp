// A grit `.grit` file beside a picture, as vardel build takes it: the options read as vardel
// grit reads them, and what they say of the picture (tiles or a map, its layout, its depth and
// palette, its transparent color, each array's compression, the output format) in vardel's
// terms.
#include "grit/grit.h"
#include "project/project_steps.h"

#include <algorithm>

namespace vardel {
namespace {

// The method as --compress names it; empty for an array written plain.
std::string_view compression_name(grit_compression c) {
    switch (c) {
    case grit_compression::lz77:
        return "lz77";
    case grit_compression::rle:
        return "rle";
    case grit_compression::huffman:
        return "huffman";
    default:
        return {};
    }
}

// Each array's compression as --compress names it. A picture without a palette has none to
// compress.
std::string compress_option(const grit_settings& s) {
    return name_compression(compression_name(s.gfx_compression),
                            compression_name(s.map ? s.map_compression : grit_compression::none),
                            compression_name(s.pal ? s.pal_compression : grit_compression::none));
}

} // namespace

std::string read_grit_entry(std::string_view text, option_table& options,
                            std::vector<std::string>& notes) {
    const grit_file_tokens tokens = split_grit_file(text);
    if (tokens.options.empty()) return "holds no options";
    const parsed_settings parsed = read_grit_file_settings(text);
    if (!parsed.message.empty())
        return parsed.message.substr(parsed.message.find_first_not_of('\n'));
    const grit_settings& g = parsed.settings;
    // -gB4 with more colors than a bank: that many banks of 16.
    const int colors = g.pal_end ? *g.pal_end - g.pal_start : 0;
    const bool eight_bits = g.bpp == 8 || (g.bpp == 0 && colors > 16);
    if (g.map) {
        options["kind"] =
            std::string(g.layout == grit_map_layout::affine ? "affine" : "background");
        if (g.layout != grit_map_layout::affine)
            options["map"] =
                std::string(g.layout == grit_map_layout::screenblocks ? "screenblocks" : "rows");
        options["deduplicate"] = g.reduce_tiles;
    } else {
        // Tiles without a map are objects' tiles, a frame to each meta tile.
        options["kind"] = std::string("sprites");
        options["sprites"] = std::to_string(8 * std::max(1, g.meta_width)) + "x" +
                             std::to_string(8 * std::max(1, g.meta_height));
        options["deduplicate"] = false;
    }
    // Pictures for grit are mostly drawn in their palette's colors: refined, they are shown
    // exactly where the colors fit.
    options["refine"] = true;
    options["pal_cnt"] = std::int64_t{eight_bits ? 1 : std::max(1, colors / 16)};
    options["pal_size"] = std::int64_t{eight_bits ? 256 : 0};
    if (g.transparent) options["transparent"] = name_color(*g.transparent);
    if (const std::string compress = compress_option(g); !compress.empty())
        options["compress"] = compress;
    const bool format_given =
        std::any_of(tokens.options.begin(), tokens.options.end(),
                    [](const std::string& t) { return t.starts_with("-ft"); });
    switch (format_given ? g.file_type : grit_file_type::none) {
    case grit_file_type::c:
        options["format"] = std::string("c");
        break;
    case grit_file_type::assembly:
        options["format"] = std::string("asm");
        break;
    default:
        break;
    }
    if (!g.pal) notes.push_back("-p!: the palettes are written all the same");
    return {};
}

} // namespace vardel
