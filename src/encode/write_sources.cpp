// The data as C or assembly sources with a header, or as the raw files.
#include "encode/encode.h"

#include <array>
#include <tuple>

namespace vardel {
namespace {

// One array of the sources: its symbol's ending, its element size in bytes and its bytes, and
// the picture whose files hold it where another's do.
struct source_array {
    std::string_view suffix; // Tiles, Map, Pal
    int element = 4;         // 1, 2 or 4
    // Points into the gba_data the list was made from, so that data has to outlive the list. The
    // writers dereference it unchecked; list_arrays sets it for each array.
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::string holder; // empty: this picture's own
};

// Any size but 4 and 2 falls to the one-byte type. The choice has to match asm_directive, since
// the one header declares the arrays of both the C and the assembly source.
std::string_view c_type(int element) {
    return element == 4 ? "unsigned int" : element == 2 ? "unsigned short" : "unsigned char";
}

std::string_view asm_directive(int element) {
    return element == 4 ? ".word" : element == 2 ? ".hword" : ".byte";
}

// Tiles are words; a 16-bit map and the palettes halfwords; an affine map bytes. An LZ77 stream
// is padded to whole words, and read as words by the BIOS.
// Sprites have a frame table of halfwords, never compressed, in place of the map.
std::array<source_array, 3> list_arrays(const gba_data& data, const borrowed_arrays& borrowed) {
    // The order of the three arrays returned here is their order in the header and in either
    // source.
    const array_compression& c = data.layout.arrays;
    // A compressed palette is a stream read by words. The layout's lz77 flag plays no part here,
    // as it covers the tiles and map alone, so a palette beside them stays in halfwords.
    const int pal_element = c.pal != compression::none ? 4 : 2;
    if (data.layout.sprites)
        return {{{"Tiles", 4, &data.raw.gfx, borrowed.tiles},
                 {"Frames", 2, &data.raw.map, {}},
                 {"Pal", pal_element, &data.raw.pal, borrowed.pal}}};
    // Compression is tested before affine, so a compressed affine map is declared in words too. A
    // plain 2048-byte text map gives 1024 halfwords; a compressed one gives its stream's length
    // divided by 4.
    const int map_element = data.layout.lz77 || c.map != compression::none ? 4
                            : data.layout.affine                           ? 1
                                                                           : 2;
    return {{{"Tiles", 4, &data.raw.gfx, borrowed.tiles},
             {"Map", map_element, &data.raw.map, {}},
             {"Pal", pal_element, &data.raw.pal, borrowed.pal}}};
}

// The elements of an array in hexadecimal, `per_line` to a line, each line begun by `lead`
// and its elements parted by `between`.
void append_elements(std::string& text, const source_array& a, std::string_view lead,
                     std::string_view between, std::string_view line_end, int per_line) {
    constexpr char digits[] = "0123456789ABCDEF";
    const std::vector<std::uint8_t>& bytes = *a.bytes;
    // The byte count has to be a multiple of the element size, as the division drops a remainder.
    // An empty array gives 0 elements and writes no text at all.
    const std::size_t count = bytes.size() / static_cast<std::size_t>(a.element);
    for (std::size_t e = 0; e < count; ++e) {
        // The same modulus picks the lead here and the line end below, so the two pair up. With 10
        // elements at 8 to a line, leads stand before elements 0 and 8, and line ends follow 7 and
        // 9.
        text += e % static_cast<std::size_t>(per_line) == 0 ? lead : between;
        text += "0x";
        // little-endian: the last byte of an element is its most significant
        for (int b = a.element - 1; b >= 0; --b) {
            // For halfwords, element 1 reads byte 3 and then byte 2. The bytes 78 56 34 12 of a
            // word come out as 0x12345678.
            const std::uint8_t v =
                bytes[e * static_cast<std::size_t>(a.element) + static_cast<std::size_t>(b)];
            // Two digits for each byte, high half first, keep the leading zeros, so a halfword of
            // 5 is written 0x0005.
            text += digits[v >> 4];
            text += digits[v & 15];
        }
        if (e + 1 == count || (e + 1) % static_cast<std::size_t>(per_line) == 0) text += line_end;
    }
}

// Uses the same rounding as append_elements, so the size declared for an array equals the number
// of elements written into it.
std::size_t element_count(const source_array& a) {
    return a.bytes->size() / static_cast<std::size_t>(a.element);
}

std::string_view compression_name(compression c) {
    // There is no default case, so a compiler that checks enum switches can warn when a new format
    // has no name here.
    switch (c) {
    case compression::lz77:
        return "LZ77";
    case compression::rle:
        return "run-length";
    case compression::huffman:
        return "Huffman";
    case compression::none:
        break;
    }
    return "none";
}

// Where arrays are compressed each on its own: how, for the BIOS's decompression calls.
std::string compression_comment(const gba_layout& l) {
    const array_compression& c = l.arrays;
    // An empty string lets the callers append the result without testing for compression
    // themselves.
    if (!c.any()) return {};
    std::string text = "// Compressed for the BIOS's decompression calls: tiles ";
    text.append(compression_name(c.tiles));
    // For sprites the second array is the frame table, which is never compressed, so it is not
    // mentioned.
    if (!l.sprites) text.append(", map ").append(compression_name(c.map));
    return text.append(", palettes ").append(compression_name(c.pal)).append(".\n");
}

std::string sprite_comment(const gba_layout& l) {
    // Dereferenced unchecked: the layout has to hold sprite counts, which layout_comment tests
    // before it calls this.
    const sprite_counts& f = *l.sprites;
    std::string text = "// " + std::to_string(l.tile_count) + " tiles of " +
                       std::to_string(l.bits_per_pixel) + " bits per pixel for objects.\n// " +
                       std::to_string(f.frame_count) + " frames of " +
                       std::to_string(f.frame_width) + "x" + std::to_string(f.frame_height) +
                       " pixels, each frame's tiles in a row (1D mapping).\n"
                       "// Frames: per frame its first tile (bits 0-9), mirrored left-right (10)\n"
                       "// and top-bottom (11), and its palette bank (12-15).\n// " +
                       std::to_string(l.pal_count) + " palettes of " +
                       std::to_string(l.pal_entries) + " entries.\n";
    if (l.lz77) text += "// Tiles compressed for the BIOS's LZ77UnComp calls.\n";
    return text + compression_comment(l);
}

// Describes the data for the head of the header. Each line of the text begins with its own comment
// sign and ends in a newline, because write_header puts the guard straight after it.
std::string layout_comment(const gba_layout& l) {
    if (l.sprites) return sprite_comment(l);
    std::string text = "// " + std::to_string(l.tile_count) + " tiles of " +
                       std::to_string(l.bits_per_pixel) + " bits per pixel.\n// A map of " +
                       std::to_string(l.map_width) + "x" + std::to_string(l.map_height) + " ";
    // Affine is tested first, so such a map is described as bytes whatever its bg_size. For the
    // others a negative bg_size means plain rows, and 0 or more a map laid out in screen blocks.
    if (l.affine)
        text += "bytes for an affine background.\n";
    else if (l.bg_size >= 0)
        text += "entries in the screen blocks of a text background.\n";
    else
        text += "entries in rows.\n";
    text += "// " + std::to_string(l.pal_count) + " palettes of " + std::to_string(l.pal_entries) +
            " entries.\n";
    if (l.lz77) text += "// Tiles and map compressed for the BIOS's LZ77UnComp calls.\n";
    return text + compression_comment(l);
}

// Runs the name and field together into one macro: "hero" and "MapWidth" give heroMapWidth. The
// 64-bit value lets sizes, small numbers and flags share this one function.
void append_define(std::string& text, const std::string& name, std::string_view field,
                   std::int64_t value, std::string_view comment) {
    std::string number = std::to_string(value);
    if (value < 0) number = '(' + number + ')'; // a negative number stays one in any expression
    std::string line = "#define " + name + std::string(field) + " " + number;
    // Pads the line to 40 columns so that the comments line up. A line of 24 characters gets 16
    // spaces; one of 40 or more gets a single space, which keeps the number and the comment apart.
    line.resize(std::max<std::size_t>(line.size() + 1, 40), ' ');
    text += line + "// " + std::string(comment) + "\n";
}

void append_map_counts(std::string& text, const std::string& name, const gba_layout& l) {
    append_define(text, name, "MapWidth", l.map_width, "map entries per row");
    append_define(text, name, "MapHeight", l.map_height, "rows of the map");
    // The sign is tested before affine, so a map in rows is described as such even when it is
    // affine. The value itself is written in parentheses when negative, as (-1).
    append_define(text, name, "BgSize", l.bg_size,
                  l.bg_size < 0 ? "-1: the map is in rows, not laid out for a background"
                  : l.affine    ? "BGxCNT bits 14-15 of the affine background"
                                : "BGxCNT bits 14-15 of the text background");
    append_define(text, name, "Affine", l.affine, "1: one byte per map entry, for BG2 or BG3");
}

void append_sprite_counts(std::string& text, const std::string& name, const sprite_counts& f) {
    append_define(text, name, "FrameCount", static_cast<std::int64_t>(f.frame_count),
                  "frames, and entries in the frame table");
    append_define(text, name, "FrameWidth", f.frame_width, "pixels");
    append_define(text, name, "FrameHeight", f.frame_height, "pixels");
    append_define(text, name, "TilesPerFrame", static_cast<std::int64_t>(f.tiles_per_frame),
                  "tiles of one frame, one after the other");
    append_define(text, name, "FramesPerRow", f.frames_per_row, "frames in a row of the sheet");
    // Shape and size only mean something together, and go into different object attributes: shape
    // 0 with size 2 is a 32x32 object, shape 1 with size 2 is 64x32.
    append_define(text, name, "ObjShape", f.object_shape,
                  "object attribute 0 bits 14-15: 0 square, 1 wide, 2 tall");
    append_define(text, name, "ObjSize", f.object_size, "object attribute 1 bits 14-15");
}

// vardel's own prefix keeps the guard apart from those of other headers (gba.h, say); the
// identifier's own case keeps hero.h and Hero.h apart.
std::string guard_for(const std::string& name) { return "VARDEL_" + name + "_H"; }

// The declaration of an array: this picture's own, or the holder's named by this picture's symbol.
void append_declaration(std::string& text, const std::string& name, const source_array& a) {
    // Holds the end of the declaration as well, semicolon and newline included, so whatever is
    // appended after it starts a new line.
    std::string size = "[";
    size.append(std::to_string(element_count(a))).append("];\n");
    const std::string symbol = name + std::string(a.suffix);
    if (!a.holder.empty()) text.append("// Held by ").append(a.holder).append("'s files.\n");
    text.append("extern const ").append(c_type(a.element)).append(" ");
    // An array of this picture's own needs only its extern line, for example "extern const
    // unsigned int heroTiles[256];".
    if (a.holder.empty()) {
        text.append(symbol).append(size);
        return;
    }
    // With the holder "box", this declares boxTiles and defines heroTiles as boxTiles, so code
    // using hero's names needs no change. The type and count come from this picture's data; they
    // have to agree with the holder's own header wherever both are included, as C and C++ reject
    // conflicting declarations of one array.
    const std::string held = a.holder + std::string(a.suffix);
    text.append(held).append(size).append("#define ").append(symbol).append(" ").append(held);
    text.append("\n");
}

std::string write_header(const std::string& name, const gba_data& data,
                         const borrowed_arrays& borrowed) {
    const gba_layout& l = data.layout;
    const std::string guard = guard_for(name);
    // The description stands before the include guard, and everything that follows it is inside.
    std::string text = "// " + name + ".h: " + std::string(l.platform) +
                       " graphics made by vardel.\n" + layout_comment(l) + "#ifndef " + guard +
                       "\n#define " + guard + "\n\n";
    append_define(text, name, "TileCount", static_cast<std::int64_t>(l.tile_count),
                  "tiles in the tile data");
    append_define(text, name, "Bpp", l.bits_per_pixel,
                  "bits per pixel: 4 (32 bytes a tile) or 8 (64 bytes)");
    // A header has either the sprite macros or the map macros, never both, so code written for one
    // kind fails to compile against the other.
    if (l.sprites)
        append_sprite_counts(text, name, *l.sprites);
    else
        append_map_counts(text, name, l);
    append_define(text, name, "PalCount", l.pal_count, "palettes");
    append_define(text, name, "PalEntries", l.pal_entries,
                  "colors per palette in the palette data");
    append_define(text, name, "FirstBank", l.first_bank, "the palette bank of the first palette");
    append_define(text, name, "FirstTile", l.first_tile,
                  l.sprites ? "the object tile number of the first tile"
                            : "the map's number of the first tile");
    append_define(text, name, "Lz77", l.lz77,
                  l.sprites ? "1: the tiles are an LZ77 stream"
                            : "1: tiles and map are LZ77 streams");
    // The value is the first byte of the stream, where the BIOS header keeps its type: 0x10 is 16,
    // 0x30 is 48. An uncompressed array gives 0, since its first byte is plain data, and so does
    // an empty one, which has no first byte to read. Sprites give the map an empty field name,
    // which skips the frame table.
    if (l.arrays.any())
        for (const auto& [field, c, bytes] :
             {std::tuple{"TilesCompression", l.arrays.tiles, &data.raw.gfx},
              {l.sprites ? "" : "MapCompression", l.arrays.map, &data.raw.map},
              {"PalCompression", l.arrays.pal, &data.raw.pal}})
            if (*field != '\0')
                append_define(text, name, field,
                              c == compression::none || bytes->empty() ? 0 : bytes->front(),
                              "the BIOS's stream type: 0 none, 16 LZ77, 36 or 40 Huffman, 48 RLE");
    // C linkage keeps a C++ program looking for the plain symbol names that the C or assembly
    // source defines.
    text += "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    // The sources walk this same list, which keeps their element types and counts equal to the
    // declarations. Borrowed arrays are listed here too, though the sources leave them out.
    for (const source_array& a : list_arrays(data, borrowed)) {
        text += "\n";
        // The length is in bytes, not elements: a palette of 512 bytes gives heroPalLen 512 beside
        // heroPal[256]. It is what a copy or DMA count is worked out from.
        append_define(text, name, std::string(a.suffix) + "Len",
                      static_cast<std::int64_t>(a.bytes->size()), "bytes");
        append_declaration(text, name, a);
    }
    return text + "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
}

// The header is included by its bare file name, which finds it beside the .c file whatever
// directory the two were written to.
std::string write_c(const std::string& name, const std::string& header_file, const gba_data& data,
                    const borrowed_arrays& borrowed) {
    std::string text = "// " + name + ".c: " + std::string(data.layout.platform) +
                       " graphics made by vardel.\n#include \"" + header_file + "\"\n";
    for (const source_array& a : list_arrays(data, borrowed)) {
        // The included header defines a borrowed array's name as the holder's symbol, so defining
        // the array here would define the holder's a second time.
        if (!a.holder.empty()) continue;
        // Constant data stays in ROM; words align every array for the BIOS and DMA.
        text += "\nconst " + std::string(c_type(a.element)) + " " + name + std::string(a.suffix) +
                "[" + std::to_string(element_count(a)) + "] __attribute__((aligned(4))) = {\n";
        // The last element also gets a comma, which C allows at the end of an initializer.
        append_elements(text, a, "    ", ", ", ",\n", 8);
        text += "};\n";
    }
    return text;
}

// Writes the same arrays as write_c under the same symbols, so either source can stand behind the
// header.
std::string write_assembly(const std::string& name, const gba_data& data,
                           const borrowed_arrays& borrowed) {
    std::string text = "@ " + name + ".s: " + std::string(data.layout.platform) +
                       " graphics made by vardel.\n\n    .section .rodata\n";
    for (const source_array& a : list_arrays(data, borrowed)) {
        if (!a.holder.empty()) continue;
        const std::string symbol = name + std::string(a.suffix);
        // The type is spelled %object because @ begins a comment in ARM assembly. The .size is in
        // bytes, where the C source counts elements, and .balign 4 gives the alignment that the C
        // attribute gives.
        text += "\n    .balign 4\n    .global " + symbol + "\n    .type " + symbol +
                ", %object\n    .size " + symbol + ", " + std::to_string(a.bytes->size()) + "\n" +
                symbol + ":\n";
        // Each line is a directive of its own, so the directive belongs to the lead, and lines end
        // without a comma.
        const std::string lead = "    " + std::string(asm_directive(a.element)) + " ";
        append_elements(text, a, lead, ", ", "\n", 8);
    }
    return text;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Turns the last part of the path into a C identifier: "gfx/2-hero.v1" gives img_2_hero_v1. An
// extension is kept, its dot made an underscore. Directories are dropped, so a/hero and b/hero
// both give hero.
std::string identifier_for_path(std::string_view out_file) {
    const std::size_t slash = out_file.find_last_of('/');
    const std::string_view base =
        slash == std::string_view::npos ? out_file : out_file.substr(slash + 1);
    std::string name;
    for (const char c : base) {
        // The ranges are written out so that the locale has no say. Each byte outside them becomes
        // one underscore, so a UTF-8 letter of two bytes becomes two.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        name += letter || digit ? c : '_';
    }
    // A path that is empty or ends in a slash leaves no name. This test also has to come before
    // front(), which needs a character.
    if (name.empty()) return "img";
    if (name.front() >= '0' && name.front() <= '9') name.insert(0, "img_");
    return name;
}

// Takes the data by value, so that the raw format can move the arrays into the files instead of
// copying them.
std::vector<output_file> list_output_files(const std::string& out_file, gba_data data,
                                           source_format format, const borrowed_arrays& borrowed) {
    if (format == source_format::raw) {
        std::vector<output_file> files;
        // Borrowed tiles and palettes lie in the holder's files and get none here. The map cannot
        // be borrowed and is always written.
        if (borrowed.tiles.empty()) files.push_back({out_file + ".gfx", std::move(data.raw.gfx)});
        files.push_back({out_file + ".map", std::move(data.raw.map)});
        if (borrowed.pal.empty()) files.push_back({out_file + ".pal", std::move(data.raw.pal)});
        return files;
    }
    const std::string name = identifier_for_path(out_file);
    const std::string header = out_file + ".h";
    // Any format that is neither raw nor C is written as assembly. The data is only read here, as
    // write_header needs it again below.
    std::string body = format == source_format::c
                           ? write_c(name, file_name_of(header), data, borrowed)
                           : write_assembly(name, data, borrowed);
    return {{out_file + (format == source_format::c ? ".c" : ".s"), bytes_of(body)},
            {header, bytes_of(write_header(name, data, borrowed))}};
}

} // namespace vardel
