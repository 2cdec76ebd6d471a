// grit's files, as grit lays them out: the comment block, the arrays of GNU assembly or C and
// their declarations in the header, or binary files; with -fa a block of the same symbol
// replaced in place.
#include "grit/grit_steps.h"

#include <algorithm>
#include <cctype>

namespace vardel {
namespace {

// The word printed before "compressed" in the comment block; every value without a case of its own
// gives "not".
std::string_view compression_word(grit_compression c) {
    switch (c) {
    case grit_compression::lz77:
        return "lz77";
    case grit_compression::huffman:
        return "huf";
    case grit_compression::rle:
        return "rle";
    case grit_compression::header:
        return "fake";
    default:
        return "not";
    }
}

// The first record with this suffix, or null when there is none, which callers test for. The
// pointer leads into `out.records`, so it holds only while that list stays unchanged.
const grit_record* find_record(const grit_output& out, std::string_view suffix) {
    for (const grit_record& r : out.records)
        if (r.suffix == suffix) return &r;
    return nullptr;
}

// The lines on the graphics and the map; their sizes go to `sizes`.
void describe_records(std::string& t, std::string_view c, const grit_output& out,
                      std::vector<std::size_t>& sizes) {
    const grit_description& d = out.description;
    const bool meta = d.meta_width * d.meta_height > 1;
    // With meta tiles the map of single tiles is the "MetaTiles" record; "Map" is the fallback, so
    // that a picture without the former still gets its map line.
    const grit_record* map = find_record(out, meta ? "MetaTiles" : "Map");
    if (!map) map = find_record(out, "Map");
    if (const grit_record* pal = find_record(out, "Pal")) {
        // An entry is a 16-bit color, so a record of 512 bytes is reported as 256 entries.
        t.append(c).append("\t+ palette ").append(std::to_string(pal->bytes.size() / 2));
        t.append(" entries, ").append(compression_word(pal->compression)).append(" compressed\n");
        sizes.push_back(pal->bytes.size());
    }
    const grit_record* gfx = find_record(out, d.bitmap ? "Bitmap" : "Tiles");
    if (gfx) {
        t.append(c).append("\t+ ");
        if (d.bitmap) {
            t.append("bitmap ");
        } else {
            // The tile count comes from the description, not from the record's size, which
            // compression may have changed.
            t.append(std::to_string(d.tile_count)).append(" tiles ");
            // Tells which matches the reduction allowed: with both flips and banks the text is
            // "(t|f|p reduced) ".
            if (d.reduced) {
                t.append("(t");
                if (d.reduced_flips) t.append("|f");
                if (d.reduced_banks) t.append("|p");
                t.append(" reduced) ");
            }
            // Without a map the meta tile size can only be told here; with one, it gets a line of
            // its own below, beside the "MetaMap" record.
            if (!map && meta)
                t.append("Metatiled by ")
                    .append(std::to_string(d.meta_width))
                    .append("x")
                    .append(std::to_string(d.meta_height))
                    .append(" ");
        }
        t.append(compression_word(gfx->compression)).append(" compressed\n");
        sizes.push_back(gfx->bytes.size());
    }
    if (map) {
        // Indexed by the layout's numeric value, so the order of these texts must follow the
        // enumerators', and a new layout needs its text here.
        constexpr std::string_view layouts[] = {"regular map (flat), ", "regular map (in SBBs), ",
                                                "affine map, "};
        t.append(c).append("\t+ ").append(layouts[static_cast<int>(d.layout)]);
        t.append(compression_word(map->compression)).append(" compressed, ");
        sizes.push_back(map->bytes.size());
        // The map's size in its own cells, meta tiles if there are any: a width of 256 pixels with
        // meta tiles 2 wide gives 256 / 2 / 8 = 16. Neither meta size may be 0.
        t.append(std::to_string(d.width / d.meta_width / 8))
            .append("x")
            .append(std::to_string(d.height / d.meta_height / 8))
            .append(" \n");
        if (const grit_record* meta_map = find_record(out, "MetaMap")) {
            t.append(c).append("\tMetatiled by ").append(std::to_string(d.meta_width));
            t.append("x").append(std::to_string(d.meta_height)).append("\n");
            sizes.push_back(meta_map->bytes.size());
        }
    }
}

// The comment block that opens every file, with comment marker `c`: what the records hold,
// as butano's tool and readers of grit's files parse it.
std::string write_preface(std::string_view c, const std::string& symbol, const grit_output& out) {
    const grit_description& d = out.description;
    std::string line(c);
    // The marker counts toward the 72 characters, so the rule is equally long with "@" and with
    // "//".
    line.resize(72, '=');
    line += '\n';
    std::string t = line;
    t.append(c).append("\n");
    t.append(c).append("\t").append(symbol).append(", ").append(std::to_string(d.width));
    t.append("x").append(std::to_string(d.height)).append("@").append(std::to_string(d.bpp));
    t.append(", \n");
    if (!d.transparency_line.empty()) t.append(c).append("\t").append(d.transparency_line) += '\n';
    // Filled in the order the records are described, so that the sum below lists its terms in the
    // order of the lines above it.
    std::vector<std::size_t> sizes;
    describe_records(t, c, out, sizes);
    if (!sizes.empty()) {
        std::size_t total = 0;
        t.append(c).append("\tTotal size: ");
        for (const std::size_t size : sizes) {
            t.append(std::to_string(size)).append(" + ");
            total += size;
        }
        // Every size was written with " + " after it; cutting two characters drops the last "+ "
        // and keeps the space. Sizes 512 and 64 go from "512 + 64 + " to "512 + 64 = 576".
        t.resize(t.size() - 2);
        t.append("= ").append(std::to_string(total)).append("\n");
    }
    t.append(c).append("\n");
    t.append(c).append("\tExported by vardel 1.2, taking grit's command line\n");
    t.append(c).append("\n").append(line).append("\n");
    return t;
}

// The number of elements declared: the record's words' worth, as grit rounds it.
std::size_t declared_count(const grit_record& r) {
    // Rounded up to whole 4-byte words first, then divided into elements: 5 bytes of 2-byte
    // elements count as 8 bytes, so 4 elements. append_values writes only 3 for them; in C the
    // remaining one is zero by the rules of initialization.
    return (r.bytes.size() + 3) / 4 * 4 / static_cast<std::size_t>(r.element);
}

std::string_view c_type(int element) {
    return element == 1 ? "char" : element == 2 ? "short" : "int";
}

// The values of an array: `cols` elements a row, a blank line before every eighth row;
// every element written that the bytes reach into, the last one padded with zeros.
void append_values(std::string& t, const grit_record& r, bool assembly) {
    constexpr char digits[] = "0123456789ABCDEF";
    const auto element = static_cast<std::size_t>(r.element);
    // Rows hold 16 bytes for elements of 1 or 2 bytes, and 32 bytes for those of 4.
    const std::size_t cols = (element == 1 ? 16 : 8) * element; // bytes a row
    // Rounded up to whole elements, not to whole words: 5 bytes of 2-byte elements end at 6, and
    // the missing sixth byte is read as 0 below.
    const std::size_t end = (r.bytes.size() + element - 1) / element * element;
    const std::string_view directive = element == 1 ? ".byte" : element == 2 ? ".hword" : ".word";
    for (std::size_t i = 0; i < end; i += element) {
        // A row starts anew without a comma before its first value, because in assembly each row
        // is a directive of its own. In C the comma follows every value instead, and the one left
        // at the end is allowed in an initializer.
        if (i % cols == 0) {
            if (i % (cols * 8) == 0 && i != 0) t += '\n';
            t.append("\n\t");
            if (assembly) t.append(directive).append(" ");
            t.append("0x");
        } else {
            t.append(assembly ? ",0x" : "0x");
        }
        // The bytes are stored lowest first, but a number is written highest digit first, so each
        // element is walked backward: bytes 34 12 become 0x1234.
        for (std::size_t b = element; b-- > 0;) {
            const std::uint8_t v = i + b < r.bytes.size() ? r.bytes[i + b] : 0;
            t += digits[v >> 4];
            t += digits[v & 15];
        }
        if (!assembly) t += ',';
    }
}

// One data section entry for each record that has bytes, between the marker lines by which
// replace_block finds the block again. The markers here and those passed in write_grit_files must
// stay the same text.
std::string write_assembly_block(const std::string& symbol, const grit_output& out) {
    std::string t = "@{{BLOCK(" + symbol + ")\n\n" + write_preface("@", symbol, out);
    for (const grit_record& r : out.records) {
        if (r.bytes.empty()) continue;
        const std::string name = symbol + r.suffix;
        // For ARM, `.align 2` means a boundary of 2 to the power 2, so 4 bytes, whatever the
        // element size.
        t.append("\t.section .rodata\n\t.align\t2\n\t.global ").append(name);
        // This figure is only a comment in the output; it is the size rounded up to whole words,
        // so 5 bytes are shown as 8.
        t.append("\t\t@ ").append(std::to_string((r.bytes.size() + 3) / 4 * 4));
        t.append(" unsigned chars\n\t.hidden ").append(name).append("\n").append(name).append(":");
        append_values(t, r, true);
        t.append("\n\n");
    }
    return t + "@}}BLOCK(" + symbol + ")\n";
}

// The same records as C arrays. The alignment attribute matters for the char and short arrays,
// which could otherwise start off a word boundary.
std::string write_c_block(const std::string& symbol, const grit_output& out) {
    std::string t = "//{{BLOCK(" + symbol + ")\n\n" + write_preface("//", symbol, out);
    for (const grit_record& r : out.records) {
        if (r.bytes.empty()) continue;
        t.append("const unsigned ").append(c_type(r.element)).append(" ").append(symbol);
        t.append(r.suffix).append("[").append(std::to_string(declared_count(r)));
        t.append("] __attribute__((aligned(4))) __attribute__((visibility(\"hidden\")))=\n{");
        append_values(t, r, false);
        t.append("\n};\n\n");
    }
    return t + "//}}BLOCK(" + symbol + ")\n";
}

// The declarations that go with either form of the data. The include guard is named after the
// symbol and lies inside the block markers, so blocks of several symbols can stand in one header,
// each with its own guard.
std::string write_header_block(const std::string& symbol, const grit_output& out) {
    std::string guard = symbol;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may have.
    for (char& ch : guard) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string t = "//{{BLOCK(" + symbol + ")\n\n" + write_preface("//", symbol, out);
    t.append("#ifndef GRIT_").append(guard).append("_H\n#define GRIT_").append(guard);
    t.append("_H\n\n");
    for (const grit_record& r : out.records) {
        const std::string name = symbol + r.suffix;
        // Len is the exact number of bytes, while the array is declared in elements rounded up to
        // whole words: 5 bytes of 2-byte elements give Len 5 and [4].
        t.append("#define ").append(name).append("Len ").append(std::to_string(r.bytes.size()));
        t.append("\nextern const unsigned ").append(c_type(r.element)).append(" ").append(name);
        t.append("[").append(std::to_string(declared_count(r))).append("];\n\n");
    }
    t.append("#endif // GRIT_").append(guard).append("_H\n\n");
    return t + "//}}BLOCK(" + symbol + ")\n";
}

// Line ends count as blanks too, so a marker line matches whether it ends in "\n", "\r\n" or
// nothing.
std::string trim(std::string_view line) {
    const auto blank = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return std::string(line);
}

// `block` put in `old`'s place for the block that begins with `open` (a line of that text alone)
// and ends with a line beginning `close`; with no such block, appended after a blank line.
std::string replace_block(std::string_view old, std::string_view open, std::string_view close,
                          const std::string& block) {
    // Each view keeps its newline, so copying the lines gives back the old text byte for byte.
    // "a\nb" splits into "a\n" and "b"; the min covers a last line without a newline.
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < old.size();) {
        const std::size_t end = std::min(old.find('\n', at), old.size());
        lines.push_back(old.substr(at, end + 1 - at));
        at = end + 1;
    }
    std::string text;
    std::size_t i = 0;
    for (; i < lines.size() && trim(lines[i]) != open; ++i) text.append(lines[i]);
    if (i == lines.size()) {
        // Ends an unfinished last line first, so that there is a blank line before the block and
        // its opening marker stands alone, as the search for it requires.
        if (!text.empty() && text.back() != '\n') text += '\n';
        return text + "\n" + block;
    }
    text += block;
    // Passes over the old contents without copying them. The increments that start this loop and
    // the next one step past the opening and the closing line, since `block` brings its own
    // markers.
    for (++i; i < lines.size() && !trim(lines[i]).starts_with(close); ++i) {
    }
    for (++i; i < lines.size(); ++i) text.append(lines[i]);
    return text;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A text file's bytes: the block alone after a blank line, or with -fa put into the file's text.
output_file text_file(const grit_settings& s, const std::string& path, const std::string& block,
                      std::string_view open, std::string_view close,
                      std::span<const existing_text> existing) {
    // A path missing from `existing` falls through to a fresh file, the same result as replacing
    // in an empty text. Paths are compared as plain strings, so they must be spelled alike.
    if (s.append)
        for (const existing_text& e : existing)
            if (e.path == path) return {path, bytes_of(replace_block(e.text, open, close, block))};
    return {path, bytes_of("\n" + block)};
}

// The file name without its directory and last extension: "gfx/hero.big.png" gives "hero.big". A
// name without a dot is kept whole, as substr then takes everything.
std::string title_of(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.substr(0, name.find_last_of('.')));
}

// grit's identifiers: every character but letters, digits and '_' becomes '_', and a first one
// that is not a letter is replaced by '_'.
std::string make_identifier(std::string name) {
    // Applied to a symbol given by the user as well. "2-up" first becomes "2_up", then "__up", for
    // the first character is replaced rather than prefixed, keeping the length.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') ch = '_';
    if (name.empty()) return std::string(1, '_');
    if (!std::isalpha(static_cast<unsigned char>(name.front()))) name.front() = '_';
    return name;
}

} // namespace

grit_names name_grit_outputs(const grit_settings& s, std::string_view source) {
    grit_names n;
    std::string out = s.out_path;
    // Without an output path, only the source's file name is used, not its directory.
    if (out.empty()) {
        const std::size_t slash = source.find_last_of('/');
        out = std::string(slash == std::string_view::npos ? source : source.substr(slash + 1));
    }
    // Indexed by the file type's numeric value, so the order must follow the enumerators'. The
    // data path comes first because the header path, and often the symbol, are derived from it.
    constexpr std::string_view extensions[] = {"s", "c", "bin", "s"};
    n.data_path = replace_extension(out, extensions[static_cast<int>(s.file_type)]);
    n.header_path = replace_extension(n.data_path, "h");
    // With -fa several pictures may share one output file, so the source names the symbol and
    // their blocks stay apart. For gfx/hero.png written to all.s the symbol is "hero" with it and
    // "all" without.
    n.symbol = make_identifier(!s.symbol.empty() ? s.symbol
                               : s.append        ? title_of(source)
                                                 : title_of(n.data_path));
    return n;
}

// Writes nothing to disk: it returns paths with their contents, the header first if there is one.
// With file type none the list is empty, even if a header is asked for.
std::vector<output_file> write_grit_files(const grit_settings& s, const grit_names& names,
                                          const grit_output& out,
                                          std::span<const existing_text> existing) {
    std::vector<output_file> files;
    if (s.file_type == grit_file_type::none) return files;
    const std::string& sym = names.symbol;
    if (s.header)
        files.push_back(text_file(s, names.header_path, write_header_block(sym, out),
                                  "//{{BLOCK(" + sym + ")", "//}}BLOCK(" + sym + ")", existing));
    switch (s.file_type) {
    case grit_file_type::assembly:
        files.push_back(text_file(s, names.data_path, write_assembly_block(sym, out),
                                  "@{{BLOCK(" + sym + ")", "@}}BLOCK(" + sym + ")", existing));
        break;
    case grit_file_type::c:
        files.push_back(text_file(s, names.data_path, write_c_block(sym, out),
                                  "//{{BLOCK(" + sym + ")", "//}}BLOCK(" + sym + ")", existing));
        break;
    case grit_file_type::binary: {
        const std::string stem = replace_extension(names.data_path, "");
        // Each record that has bytes becomes a file of its own, told apart only by its extension;
        // any suffix not listed counts as graphics. The bytes go out unpadded, and `existing`
        // plays no part.
        for (const grit_record& r : out.records) {
            if (r.bytes.empty()) continue;
            const std::string_view ext = r.suffix == "MetaMap" ? ".meta.bin"
                                         : r.suffix == "Pal"   ? ".pal.bin"
                                         : r.suffix == "Map" || r.suffix == "MetaTiles"
                                             ? ".map.bin"
                                             : ".img.bin";
            files.push_back({stem + std::string(ext), r.bytes});
        }
        break;
    }
    case grit_file_type::none:
        break;
    }
    return files;
}

} // namespace vardel
