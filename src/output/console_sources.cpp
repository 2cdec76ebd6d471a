// Another console's data as C sources: its arrays in a .c file, declared with the counts a
// loader needs in a .h file (or as the raw files).
#include "output/output_steps.h"

namespace vardel {
namespace {

// Writes one picture's console arrays as raw files or as a C source with its header. For the C
// form, list_arrays decides which arrays there are and who holds each, and write_header and
// write_c both walk that list, so declarations and definitions agree. element_of sets the C type,
// the array counts and the grouping of bytes in both files. An array held by another picture is
// left out of the source, and the header maps this picture's name for it to the holder's.
struct console_array {
    std::string_view suffix; // Tiles, Map, Attr, Pal
    // Points into the console_files that list_arrays was given, so that object must outlive the
    // list.
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::string holder; // empty: this picture's own
};

// The order here is the order in both C files. Only tiles and palettes can be borrowed; the map
// and attributes are always the picture's own, and attributes are listed only when there are some.
std::vector<console_array> list_arrays(const console_files& data, const borrowed_arrays& borrowed) {
    std::vector<console_array> arrays{{"Tiles", &data.bytes.tiles, borrowed.tiles},
                                      {"Map", &data.bytes.map, {}}};
    if (!data.bytes.attributes.empty()) arrays.push_back({"Attr", &data.bytes.attributes, {}});
    arrays.push_back({"Pal", &data.bytes.palettes, borrowed.pal});
    return arrays;
}

// The Mega Drive's 68000 reads words at even addresses only, so its data are words, their
// values as the bytes are ordered (big-endian); every other console's are bytes, which any of
// their C compilers (sdcc, cc65, tcc816, HuC, gcc) lays out as they are.
int element_of(const console_rules& r) { return r.id == console::md ? 2 : 1; }

std::string_view c_type(int element) { return element == 2 ? "unsigned short" : "unsigned char"; }

void append_define(std::string& text, const std::string& name, std::string_view field,
                   std::int64_t value, std::string_view comment) {
    std::string line = "#define " + name + std::string(field) + " " + std::to_string(value);
    // Pads to column 40 so that the comments line up; a longer define still gets one space, so 45
    // characters become 46.
    line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
    text += line + "// " + std::string(comment) + "\n";
}

// Only a to z change, by 32 in ASCII, and the rest is kept: my_bg1 gives VARDEL_MY_BG1_H.
std::string guard_for(const std::string& name) {
    std::string guard = "VARDEL_";
    for (const char c : name) guard += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return guard + "_H";
}

// Turns bytes into elements: 64 bytes are 32 words for the Mega Drive and 64 elements elsewhere.
// write_c divides the same way for its loop, so the declared size equals the number of values
// written.
std::string count_text(std::size_t count, int element) {
    return std::to_string(count / static_cast<std::size_t>(element));
}

// The name must already be a C identifier, as every macro and symbol here starts with it.
std::string write_header(const std::string& name, const console_rules& r, const console_files& d,
                         const borrowed_arrays& borrowed) {
    const std::string guard = guard_for(name);
    std::string text = "// " + name + ".h: " + std::string(r.title) +
                       " graphics made by vardel, as its video memory holds them.\n#ifndef " +
                       guard + "\n#define " + guard + "\n\n";
    append_define(text, name, "TileCount", static_cast<std::int64_t>(d.tile_count),
                  "tiles in the tile data");
    append_define(text, name, "Bpp", d.bits_per_pixel, "bits per pixel of the tiles");
    append_define(text, name, "MapWidth", d.map_width, "map entries per row");
    append_define(text, name, "MapHeight", d.map_height, "rows of the map");
    append_define(text, name, "PalCount", d.pal_count, "palettes");
    // This is the stride between palettes in the data, as encode_picture set it, so a loader can
    // step from one palette to the next with it.
    append_define(text, name, "PalEntries", d.pal_entries,
                  "colors per palette in the palette data");
    append_define(text, name, "FirstBank", d.first_palette, "the number of the first palette");
    append_define(text, name, "FirstTile", d.first_tile, "the map's number of the first tile");
    // The arrays are defined in a C file, so C++ code needs C linkage to find them.
    text += "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    const int element = element_of(r);
    for (const console_array& a : list_arrays(d, borrowed)) {
        text += "\n";
        // The length stays in bytes even where the elements are words: 64 bytes of Mega Drive
        // palettes give a PalLen of 64 beside an array of 32.
        append_define(text, name, std::string(a.suffix) + "Len",
                      static_cast<std::int64_t>(a.bytes->size()), "bytes");
        const std::string symbol = name + std::string(a.suffix);
        std::string size = "[";
        size.append(count_text(a.bytes->size(), element)).append("];\n");
        if (a.holder.empty()) {
            text += "extern const " + std::string(c_type(element)) + " " + symbol + size;
            continue;
        }
        // With the name second and the holder first, this declares firstTiles and defines
        // secondTiles as firstTiles. The size comes from this picture's own copy, so it must equal
        // the holder's: C rejects two declarations of one array with different sizes when both
        // headers are included.
        const std::string held = a.holder + std::string(a.suffix);
        text += "// Held by " + a.holder + "'s files.\nextern const " +
                std::string(c_type(element)) + " " + held + size + "#define " + symbol + " " +
                held + "\n";
    }
    return text + "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}

std::string write_c(const std::string& name, const std::string& header_file, const console_rules& r,
                    const console_files& d, const borrowed_arrays& borrowed) {
    constexpr char digits[] = "0123456789ABCDEF";
    const int element = element_of(r);
    // Including the header lets the compiler check each definition against its declaration.
    std::string text = "// " + name + ".c: " + std::string(r.title) +
                       " graphics made by vardel.\n#include \"" + header_file + "\"\n";
    for (const console_array& a : list_arrays(d, borrowed)) {
        // The header's macro would turn a definition under this picture's name into a second
        // definition of the holder's array.
        if (!a.holder.empty()) continue;
        text += "\nconst " + std::string(c_type(element)) + " " + name + std::string(a.suffix) +
                "[" + count_text(a.bytes->size(), element) + "] = {\n";
        const std::vector<std::uint8_t>& bytes = *a.bytes;
        const std::size_t count = bytes.size() / static_cast<std::size_t>(element);
        // A line holds 16 bytes as 8 words, or 12 single bytes.
        const std::size_t per_line = element == 2 ? 8 : 12;
        for (std::size_t e = 0; e < count; ++e) {
            text += e % per_line == 0 ? "    " : " ";
            text += "0x";
            for (int b = 0; b < element; ++b) { // big-endian words: the first byte is the high one
                const std::uint8_t v =
                    bytes[e * static_cast<std::size_t>(element) + static_cast<std::size_t>(b)];
                // The high four bits come first, so the bytes 0x0E and 0xA0 of one word print as
                // 0x0EA0.
                text += digits[v >> 4];
                text += digits[v & 15];
            }
            // Breaks after a full line and after the last value: 14 bytes give lines of 12 and 2.
            // The comma after the last value is allowed in a C initializer.
            text += e + 1 == count || (e + 1) % per_line == 0 ? ",\n" : ",";
        }
        text += "};\n";
    }
    return text;
}

// The source and header are written side by side, so the include needs the name without
// directories: gfx/title.h becomes title.h. A path without a slash is returned whole.
std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

std::vector<output_file> list_console_files(const std::string& out_file, const console_rules& r,
                                            console_files data, source_format format,
                                            const borrowed_arrays& borrowed) {
    // Raw files have no way to refer to another picture's array, so a borrowed one is simply not
    // written.
    if (format == source_format::raw) {
        std::vector<output_file> files;
        if (borrowed.tiles.empty())
            files.push_back({out_file + ".gfx", std::move(data.bytes.tiles)});
        files.push_back({out_file + ".map", std::move(data.bytes.map)});
        if (!data.bytes.attributes.empty())
            files.push_back({out_file + ".atr", std::move(data.bytes.attributes)});
        if (borrowed.pal.empty())
            files.push_back({out_file + ".pal", std::move(data.bytes.palettes)});
        return files;
    }
    const std::string name = identifier_for_path(out_file);
    const std::string header = out_file + ".h";
    // Both writers read the same arrays, so data is passed to each without being moved.
    return {{out_file + ".c", bytes_of(write_c(name, file_name_of(header), r, data, borrowed))},
            {header, bytes_of(write_header(name, r, data, borrowed))}};
}

} // namespace vardel
