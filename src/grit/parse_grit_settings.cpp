// The settings of a source from grit's options, looked up in grit's order (-Z, the palette, the
// graphics, the map, the area, the meta tiles, the files), each as grit reads it. Values that
// grit would ignore or misread are refused instead.
#include "grit/grit_steps.h"

#include <cctype>

namespace vardel {
namespace {

// The parsers return an empty string for success, and what this builds is never empty, so
// returning it ends the run of parsers in parse_grit_settings.
std::string bad_value(std::string_view key, std::string_view value, std::string_view takes) {
    return "\nBad value for " + std::string(key) + ": \"" + std::string(value) + "\" (" +
           std::string(takes) + ")";
}

// A value that the lookup found in the next argument when that argument is an option of its
// own: grit reads the option's text as the value, which no one means.
bool is_other_option(const std::optional<std::string>& text) {
    // An empty text is not taken for an option here; each caller decides what an empty value
    // means. A negative number such as "-1" counts as an option too, since only the first
    // character is tested.
    return text && !text->empty() && text->front() == '-';
}

// -Z, -gz, -mz, -pz: the first letter; an absent value keeps what was set.
std::string parse_compression(const grit_args& a, std::string_view key, grit_compression& c) {
    // When the option is absent, or its text turns out to be the next option, c stays untouched.
    // That is how -gz, -mz and -pz fall back on the choice -Z made.
    const std::optional<std::string> text = option_text(a, key);
    if (!text || is_other_option(text)) return {};
    // Only the first letter counts, so "l" and "lz77" are the same. An empty text becomes '\0',
    // which keeps front() off an empty string and ends in the refusal below.
    switch (text->empty() ? '\0' : text->front()) {
    case 'l':
        c = grit_compression::lz77;
        return {};
    case 'h':
        c = grit_compression::huffman;
        return {};
    case 'r':
        c = grit_compression::rle;
        return {};
    case '!':
        c = grit_compression::none;
        return {};
    case '0':
        c = grit_compression::header;
        return {};
    default:
        return bad_value(key, *text, "l LZ77, r RLE, h Huffman, ! none, 0 a header alone");
    }
}

// -gu, -mu, -pu: 8, 16 or 32 bits, read as grit reads them (the number over 16).
std::string parse_element(const grit_args& a, std::string_view key, int& element) {
    const std::optional<std::uint32_t> n = option_number(a, key);
    if (!n) return {};
    // The shift sorts bits into bytes: 8 >> 4 is 0 (one byte), 16 >> 4 is 1 (two bytes), 32 >> 4
    // is 2 (four bytes). Values in between round down, so 24 also gives two bytes, while 48 gives
    // 3 and is refused.
    switch (*n >> 4) {
    case 0:
        element = 1;
        return {};
    case 1:
        element = 2;
        return {};
    case 2:
        element = 4;
        return {};
    default:
        return bad_value(key, *option_text(a, key), "8, 16 or 32");
    }
}

// A color as grit reads -gT: hexadecimal; up to 4 digits a 15-bit GBA color, else RRGGBB.
std::optional<std::uint32_t> parse_color(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    // At most six hexadecimal digits keep v within 24 bits, so the accumulation below cannot
    // overflow. The prefix is already gone, so "0x" alone is refused as empty.
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                    ? c - '0'
                                                    : std::tolower(c) - 'a' + 10);
    }
    // The number of digits, not the value, picks the format: "0001F" has five digits and is read
    // as RRGGBB 00001F, while "001F" is a 15-bit color.
    if (text.size() > 4) return v;
    // Stretches a 5-bit level over 0 to 255, rounding down: 31 gives 255 and 16 gives 131. The
    // mask also discards bit 15 of a four-digit color.
    const auto widen = [](std::uint32_t level) { return (level & 31) * 255 / 31; };
    // A GBA color holds red in its lowest five bits and blue in its highest, the reverse of
    // RRGGBB. So "001F" becomes FF0000 and "7C00" becomes 0000FF.
    return widen(v) << 16 | widen(v >> 5) << 8 | widen(v >> 10);
}

std::string parse_palette(const grit_args& a, grit_settings& s) {
    // With -p! the palette is not written, and its element, compression and range options are not
    // looked at. -pT and -pS are still read below.
    if (!has_option(a, "-p!")) {
        if (std::string m = parse_element(a, "-pu", s.pal_element); !m.empty()) return m;
        if (std::string m = parse_compression(a, "-pz", s.pal_compression); !m.empty()) return m;
        s.pal_start = static_cast<int>(option_number(a, "-ps").value_or(0));
        // The end is exclusive, and a count wins over an end: -ps16 -pn16 gives entries 16 to 31,
        // whatever -pe says. With neither, pal_end keeps its default.
        if (const std::optional<std::uint32_t> n = option_number(a, "-pn"))
            s.pal_end = s.pal_start + static_cast<int>(*n);
        else if (const std::optional<std::uint32_t> e = option_number(a, "-pe"))
            s.pal_end = static_cast<int>(*e);
    } else {
        s.pal = false;
    }
    if (const std::optional<std::uint32_t> t = option_number(a, "-pT")) {
        if (*t > 255) return bad_value("-pT", *option_text(a, "-pT"), "an index from 0 to 255");
        s.transparent_index = static_cast<int>(*t);
    }
    s.shared_pal = has_option(a, "-pS");
    return {};
}

std::string parse_depth(const grit_args& a, grit_settings& s) {
    const std::optional<std::string> text = option_text(a, "-gB");
    if (!text || is_other_option(text)) return {};
    // Text that is no number reads as 0, which no case takes, so it is refused with the other bad
    // depths. Depths of 24 and 32 are accepted but come out as 16 bits.
    const std::uint32_t bpp = option_number(a, "-gB").value_or(0);
    switch (bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        s.bpp = static_cast<int>(bpp);
        return {};
    case 24:
    case 32:
        s.bpp = 16;
        return {};
    default:
        return bad_value("-gB", *text, "1, 2, 4, 8 or 16 bits per pixel");
    }
}

std::string parse_graphics(const grit_args& a, grit_settings& s) {
    if (!has_option(a, "-g!")) {
        if (std::string m = parse_element(a, "-gu", s.gfx_element); !m.empty()) return m;
        if (std::string m = parse_compression(a, "-gz", s.gfx_compression); !m.empty()) return m;
        // -gA is tried first and counts only when it is not zero; otherwise -ga supplies the
        // offset. offset_zeros records which one won, because offset_pixel leaves pixels of value
        // 0 alone unless it is set.
        s.pixel_offset = static_cast<int>(option_number(a, "-gA").value_or(0));
        s.offset_zeros = s.pixel_offset != 0;
        if (!s.offset_zeros) s.pixel_offset = static_cast<int>(option_number(a, "-ga").value_or(0));
    } else {
        s.gfx = false;
    }
    // Read even with -g!, because the tiling and the map are still made from the picture when its
    // graphics are not written.
    s.bitmap = has_option(a, "-gb");
    s.mode_given = s.bitmap || has_option(a, "-gt");
    if (std::string m = parse_depth(a, s); !m.empty()) return m;
    if (has_option(a, "-gT")) {
        std::optional<std::string> text = option_text(a, "-gT");
        if (!text || is_other_option(text)) text = "FF00FF"; // -gT alone: grit's default
        if (text->starts_with('!')) {
            s.alpha_bit = true;
        } else {
            s.transparent = parse_color(*text);
            if (!s.transparent)
                return bad_value("-gT", *text, "RRGGBB, or a 15-bit color of up to 4 digits");
        }
    }
    s.shared_gfx = has_option(a, "-gS");
    return {};
}

// -mR: ! none, 4 t,f,p, 8 t,f, a t, or letters of t, f and p (t is always on).
std::string parse_reduction(const grit_args& a, grit_settings& s) {
    // There is no test for a following option here: a text such as "-mLs" holds characters outside
    // t, f and p and is refused below.
    const std::optional<std::string> text = option_text(a, "-mR");
    if (!text) return {};
    const std::string& t = *text;
    if (t == "!") {
        s.reduce_tiles = s.reduce_flips = s.reduce_banks = false;
    } else if (t == "4" || t == "8" || t == "a") {
        // "4" turns on flips and banks, "8" flips alone, "a" neither. The letters work the same
        // way by presence, so "tf" gives flips without banks, and "p" alone turns flips off.
        s.reduce_flips = t != "a";
        s.reduce_banks = t == "4";
    } else if (!t.empty() && t.find_first_not_of("tfp") == std::string::npos) {
        s.reduce_flips = t.find('f') != std::string::npos;
        s.reduce_banks = t.find('p') != std::string::npos;
    } else {
        return bad_value("-mR", t, "t, f and p combined, 4, 8, a or !");
    }
    return {};
}

std::string parse_map(const grit_args& a, grit_settings& s) {
    // Options match by prefix, so any argument beginning with -m, such as -mLs, asks for a map by
    // itself. -m! overrides them all and leaves the other map options unread.
    if (!has_option(a, "-m") || has_option(a, "-m!")) return {};
    s.map = true;
    if (std::string m = parse_element(a, "-mu", s.map_element); !m.empty()) return m;
    if (std::string m = parse_compression(a, "-mz", s.map_compression); !m.empty()) return m;
    if (std::string m = parse_reduction(a, s); !m.empty()) return m;
    if (const std::optional<std::string> layout = option_text(a, "-mL")) {
        if (*layout == "f")
            s.layout = grit_map_layout::flat;
        else if (*layout == "s")
            s.layout = grit_map_layout::screenblocks;
        else if (*layout == "a")
            s.layout = grit_map_layout::affine;
        else
            return bad_value("-mL", *layout, "f flat, s screen blocks or a affine");
    }
    s.map_base = option_number(a, "-ma").value_or(0);
    if (const std::optional<std::uint32_t> bank = option_number(a, "-mp")) {
        // The bank replaces bits 12 to 15 of the base entry: -ma0x1005 -mp3 gives 0x3005. Only the
        // bank's low four bits are used, so 17 means bank 1.
        s.map_base = (s.map_base & ~0xF000u) | (*bank & 15) << 12;
        s.map_bank_forced = true;
        // Must come after parse_reduction, which may have turned bank reduction on; a forced bank
        // overrides that.
        s.reduce_banks = false;
    }
    return {};
}

std::string parse_area_and_tiling(const grit_args& a, grit_settings& s) {
    s.area_left = static_cast<int>(option_number(a, "-al").value_or(0));
    // A width wins over a right edge and counts from the left one: -al8 -aw16 sets the right edge
    // to 24. The vertical options below follow the same rule.
    if (const std::optional<std::uint32_t> w = option_number(a, "-aw"))
        s.area_right = s.area_left + static_cast<int>(*w);
    else if (const std::optional<std::uint32_t> r = option_number(a, "-ar"))
        s.area_right = static_cast<int>(*r);
    s.area_top = static_cast<int>(option_number(a, "-at").value_or(0));
    if (const std::optional<std::uint32_t> h = option_number(a, "-ah"))
        s.area_bottom = s.area_top + static_cast<int>(*h);
    else if (const std::optional<std::uint32_t> b = option_number(a, "-ab"))
        s.area_bottom = static_cast<int>(*b);
    s.column_major = has_option(a, "-tc");
    for (const auto& [key, size] : {std::pair{"-Mw", &s.meta_width}, {"-Mh", &s.meta_height}}) {
        const std::uint32_t n = option_number(a, key).value_or(1);
        // An absent option reads as 1 and passes, so the text is fetched only when the option was
        // given. Text that is no number reads as 0 and is refused.
        if (n < 1 || n > 255) return bad_value(key, *option_text(a, key), "1 to 255 tiles");
        *size = static_cast<int>(n);
    }
    s.meta_banks = has_option(a, "-MRp");
    return {};
}

// The type an output name's extension gives when -ft does not.
std::optional<grit_file_type> file_type_for_name(std::string_view path) {
    // The comparison ignores case, so "OUT.C" selects C. An unknown or missing extension gives
    // nothing, and the caller then leaves the file type as it was.
    const std::size_t dot = find_extension_dot(path);
    if (dot == std::string_view::npos) return std::nullopt;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "c") return grit_file_type::c;
    if (ext == "s") return grit_file_type::assembly;
    if (ext == "bin") return grit_file_type::binary;
    return std::nullopt;
}

std::string parse_files(const grit_args& a, grit_settings& s) {
    s.header = !has_option(a, "-fh!");
    s.append = has_option(a, "-fa");
    // An empty text leaves the default type in place; otherwise the first letter decides.
    if (const std::optional<std::string> type = option_text(a, "-ft"); type && !type->empty()) {
        switch (type->front()) {
        case '!':
            s.file_type = grit_file_type::none;
            break;
        case 'b':
            s.file_type = grit_file_type::binary;
            break;
        case 'c':
            s.file_type = grit_file_type::c;
            break;
        case 's':
            s.file_type = grit_file_type::assembly;
            break;
        default:
            return bad_value("-ft", *type, "c, s, b or !");
        }
    }
    for (const auto& [key, name] : {std::pair{"-s", &s.symbol}, {"-o", &s.out_path}}) {
        if (!has_option(a, key)) continue;
        const std::optional<std::string> text = option_text(a, key);
        // A name is required once the option appears. "-o -ftc" would otherwise take "-ftc" as the
        // path, so the message quotes it; at the end of the list there is no text to quote.
        if (!text || is_other_option(text)) {
            std::string message = "\n";
            message.append(key).append(" needs a name");
            if (text) message.append(", not the option ").append(*text);
            return message;
        }
        *name = *text;
    }
    // Runs after the loop above because it needs out_path. An explicit -ft wins over the
    // extension.
    if (!has_option(a, "-ft"))
        if (const std::optional<grit_file_type> t = file_type_for_name(s.out_path))
            s.file_type = *t;
    s.shared_path = option_text(a, "-O").value_or("");
    s.shared_symbol = option_text(a, "-S").value_or("");
    if (const std::optional<std::string> level = option_text(a, "-W"); level && !level->empty()) {
        const char c = level->front();
        // Unlike the other options, an unknown letter is not refused but gives level 1.
        s.log_level = c == '1' || c == 'e'   ? 1
                      : c == '2' || c == 'w' ? 2
                      : c == '3' || c == 's' ? 3
                                             : 1;
    }
    return {};
}

} // namespace

parsed_settings parse_grit_settings(const grit_args& a) {
    parsed_settings p;
    grit_settings& s = p.settings;
    if (std::string m = parse_compression(a, "-Z", s.gfx_compression); !m.empty()) {
        p.message = m;
        return p;
    }
    // -Z is read into the graphics setting and copied to the other two before the group parsers
    // run, so that -gz, -mz and -pz can each override it. Copying later would undo them.
    s.map_compression = s.pal_compression = s.gfx_compression;
    // The first message ends the parsing; settings read before it remain in the result, so callers
    // must look at the message first.
    for (const auto parse :
         {parse_palette, parse_graphics, parse_map, parse_area_and_tiling, parse_files})
        if (std::string m = parse(a, s); !m.empty()) {
            p.message = m;
            return p;
        }
    // These checks compare options of different groups, so they wait until all groups are read.
    // Only the first conflict found is reported.
    if (s.bitmap && has_option(a, "-gt"))
        p.message = "\nIllegal option: -gt and -gb";
    else if (s.column_major && (s.map || s.meta_width * s.meta_height > 1))
        p.message = "\n-tc lays out a picture's tiles column by column: not with a map or meta "
                    "tiles (-Mw, -Mh)";
    else if (s.alpha_bit && !s.bitmap)
        p.message = "\n-gT! sets bit 15 of a 16-bit bitmap's pixels: give -gb -gB16";
    return p;
}

// Reads an option file's text on its own: the command line is empty, so the file's tokens are the
// only arguments. Unknown arguments are refused before any value is parsed, and the settings
// returned with that message are the defaults.
parsed_settings read_grit_file_settings(std::string_view text) {
    const grit_file_tokens file = split_grit_file(text);
    const grit_args a = gather_grit_args({}, file);
    if (std::string message = refuse_grit_args(a); !message.empty()) return {{}, message};
    return parse_grit_settings(a);
}

} // namespace vardel
