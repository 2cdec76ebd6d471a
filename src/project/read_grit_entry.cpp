// A grit `.grit` file beside a picture, as vardel build takes it: the options that say what the
// picture is (tiles or a map, its layout, its depth and palette, its transparent color, its
// compression and output format) in vardel's terms. The grit front end reads grit's options
// in full; this is the one place where the project takes them, for it to replace.
#include "project/project_steps.h"

#include <charconv>

namespace vardel {
namespace {

std::vector<std::string_view> split_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t line_end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, line_end - at);
        line = line.substr(0, line.find('#')); // a comment runs to the end of the line
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            if (i > start) tokens.push_back(line.substr(start, i - start));
        }
        at = line_end + 1;
    }
    return tokens;
}

// grit takes a value joined to its option or as the next token (-pn16, -pn 16).
std::string_view value_after(std::span<const std::string_view> tokens, std::size_t& i,
                             std::string_view key) {
    if (tokens[i].size() > key.size()) return tokens[i].substr(key.size());
    if (i + 1 < tokens.size()) return tokens[++i];
    return {};
}

int number_of(std::string_view text) {
    int value = 0;
    const int base = text.starts_with("0x") ? 16 : 10;
    if (base == 16) text.remove_prefix(2);
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

// What the tokens say, before it is made vardel's options.
struct grit_reading {
    int bits = 0;     // -gB: 4, 8 (0: not given)
    int colors = 0;   // -pn (0: not given)
    bool map = false; // a map is asked for (-m, -mR.., -mL..)
    bool no_map = false;
    bool reduce = true; // -mR!: every tile kept
    char layout = 0;    // -mL: f, s, a
    int meta_w = 1, meta_h = 1;
    std::string transparent;
    bool lz77 = false;
    std::string format;
};

void read_token(std::span<const std::string_view> tokens, std::size_t& i, grit_reading& g,
                std::vector<std::string>& notes) {
    const std::string_view t = tokens[i];
    if (t.starts_with("-gB")) {
        g.bits = number_of(value_after(tokens, i, "-gB"));
    } else if (t.starts_with("-gT")) {
        g.transparent = std::string(value_after(tokens, i, "-gT"));
    } else if (t.starts_with("-pn")) {
        g.colors = number_of(value_after(tokens, i, "-pn"));
    } else if (t == "-m!") {
        g.no_map = true;
    } else if (t.starts_with("-mR")) {
        g.map = true;
        g.reduce = t != "-mR!";
    } else if (t.starts_with("-mL")) {
        g.map = true;
        g.layout = t.size() > 3 ? t[3] : 0;
    } else if (t == "-m") {
        g.map = true;
    } else if (t.starts_with("-Mw")) {
        g.meta_w = number_of(value_after(tokens, i, "-Mw"));
    } else if (t.starts_with("-Mh")) {
        g.meta_h = number_of(value_after(tokens, i, "-Mh"));
    } else if (t.starts_with("-gz") || t.starts_with("-Z")) {
        const std::string_view how = t.substr(t.starts_with("-Z") ? 2 : 3);
        g.lz77 = how.empty() || how == "l";
        if (!g.lz77 && how != "!" && how != "0")
            notes.push_back(std::string(t) + ": written plain (vardel compresses with LZ77)");
    } else if (t.starts_with("-ft")) {
        g.format = t == "-ftc" ? "c" : t == "-fts" ? "asm" : t == "-ftb" ? "raw" : "";
    } else if (t == "-gt" || t == "-p" || t == "-fh" || t == "-g") {
        // tiles, a palette and a header: what vardel writes anyway
    } else {
        notes.push_back(std::string(t) + ": left to vardel");
    }
}

} // namespace

std::string read_grit_entry(std::string_view text, option_table& options,
                            std::vector<std::string>& notes) {
    const std::vector<std::string_view> tokens = split_tokens(text);
    if (tokens.empty()) return "holds no options";
    grit_reading g;
    for (std::size_t i = 0; i < tokens.size(); ++i) read_token(tokens, i, g, notes);
    // -gB4 with more colors than a bank: that many banks of 16.
    const bool eight_bits = g.bits == 8 || (g.bits == 0 && g.colors > 16);
    if (g.map && !g.no_map) {
        options["kind"] = std::string(g.layout == 'a' ? "affine" : "background");
        if (g.layout != 'a')
            options["map"] = std::string(g.layout == 's' ? "screenblocks" : "rows");
        options["deduplicate"] = g.reduce;
    } else {
        // Tiles without a map are objects' tiles, a frame to each meta tile.
        options["kind"] = std::string("sprites");
        options["sprites"] = std::to_string(8 * std::max(1, g.meta_w)) + "x" +
                             std::to_string(8 * std::max(1, g.meta_h));
        options["deduplicate"] = false;
    }
    // Pictures for grit are mostly drawn in their palette's colors: refined, they are shown
    // exactly where the colors fit.
    options["refine"] = true;
    options["pal_cnt"] = std::int64_t{eight_bits ? 1 : std::max(1, g.colors / 16)};
    options["pal_size"] = std::int64_t{eight_bits ? 256 : 0};
    if (!g.transparent.empty()) options["transparent"] = g.transparent;
    if (g.lz77) options["compress"] = std::string("lz77");
    if (!g.format.empty()) options["format"] = g.format;
    return {};
}

} // namespace vardel
