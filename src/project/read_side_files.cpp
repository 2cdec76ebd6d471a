// The side files beside a picture that other toolkits read: butano's NAME.json and grit's
// NAME.grit, each made the picture's entry.
#include "bitmap/bitmap.h"
#include "project/project_steps.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <system_error>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using json = nlohmann::json;

// A text field of the entry, or `otherwise`.
std::string text_field(const json& info, const char* key, std::string otherwise = {}) {
    const auto it = info.find(key);
    return it != info.end() && it->is_string() ? it->get<std::string>() : otherwise;
}

std::optional<std::int64_t> number_field(const json& info, const char* key) {
    const auto it = info.find(key);
    if (it == info.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// Butano compresses each array as its entry says ("compression" for those without a field of
// their own); "auto", the smallest of its methods, is taken as LZ77, which it most often picks.
void take_compression(const json& info, side_entry& entry) {
    const std::string all = text_field(info, "compression", "none");
    // A sheet's frame table is never compressed: it is read entry by entry.
    const auto kind = entry.options.find("kind");
    const bool sprites = kind != entry.options.end() &&
                         std::get_if<std::string>(&kind->second) != nullptr &&
                         *std::get_if<std::string>(&kind->second) == "sprites";
    std::string methods[3];
    const char* const fields[] = {"tiles_compression", "map_compression", "palette_compression"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string how = text_field(info, fields[i], all);
        if (how == "lz77" || how == "auto" || how == "auto_no_huffman")
            methods[i] = "lz77";
        else if (how == "run_length")
            methods[i] = "rle";
        else if (how == "huffman")
            methods[i] = "huffman";
        else if (how != "none")
            entry.notes.push_back(std::string(fields[i]) + " " + how + ": written plain");
    }
    if (sprites) methods[1].clear();
    if (std::string option = name_compression(methods[0], methods[1], methods[2]); !option.empty())
        entry.options["compress"] = option;
}

// The palette layout of butano's bpp_mode: 8 bits one palette of 256 colors, 4 bits banks of 16
// that vardel fills (butano's bpp_4_auto), and without a mode what the color count asks.
void take_colors(const json& info, int colors, bool several_banks, side_entry& entry) {
    const std::string mode = text_field(info, "bpp_mode");
    const std::int64_t count = number_field(info, "colors_count").value_or(colors);
    bool eight_bits = count > 16 || colors == 0;
    if (mode == "bpp_8") eight_bits = true;
    if (mode.starts_with("bpp_4")) eight_bits = false;
    const bool banks = several_banks && mode.starts_with("bpp_4");
    entry.options["pal_cnt"] = std::int64_t{eight_bits || !banks ? 1 : 16};
    entry.options["pal_size"] = std::int64_t{eight_bits ? 256 : 0};
}

} // namespace

std::string name_compression(std::string_view tiles, std::string_view map, std::string_view pal) {
    if (tiles == "lz77" && map == "lz77" && pal.empty()) return "lz77";
    std::string option;
    for (const auto& [array, method] : {std::pair{"tiles", tiles}, {"map", map}, {"pal", pal}}) {
        if (method.empty()) continue;
        if (!option.empty()) option += ",";
        option += std::string(array) + ":" + std::string(method);
    }
    return option;
}

std::string name_color(std::uint32_t rgb) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 15];
    return text;
}

side_entry read_butano_entry(std::string_view text, int width, int height, int colors,
                             std::uint32_t first_color) {
    side_entry entry;
    entry.found = true;
    json info;
    try {
        info = json::parse(text);
    } catch (const json::exception& e) {
        entry.message = std::string("not a JSON object: ") + e.what();
        return entry;
    }
    if (!info.is_object()) {
        entry.message = "not a JSON object";
        return entry;
    }
    const std::string type = text_field(info, "type");
    // Butano's pictures are drawn in its palettes' colors: refined, they are shown exactly where
    // the colors fit, and their repeated tiles stay repeated.
    entry.options["refine"] = true;
    // Butano draws color 0 of an indexed picture as transparent, in sprites and backgrounds.
    if (colors > 0) entry.options["transparent"] = name_color(first_color);
    if (type == "sprite_palette" || type == "bg_palette") {
        entry.skip = true;
        return entry;
    }
    if (type == "sprite" || type == "sprite_tiles") {
        const std::int64_t w = number_field(info, "width").value_or(width);
        const std::int64_t h = number_field(info, "height").value_or(height);
        entry.options["kind"] = std::string("sprites");
        entry.options["sprites"] = std::to_string(w) + "x" + std::to_string(h);
        // Butano finds frame i at i times the tiles of a frame, so every frame keeps its own.
        entry.options["deduplicate"] = false;
        take_colors(info, colors, false, entry);
    } else if (type == "regular_bg" || type == "regular_bg_tiles") {
        entry.options["kind"] = std::string("background");
        entry.options["map"] = std::string(width <= 512 && height <= 512 ? "screenblocks" : "rows");
        if (info.value("repeated_tiles_reduction", true) == false)
            entry.options["deduplicate"] = false;
        if (info.value("flipped_tiles_reduction", true) == false)
            entry.notes.push_back(
                "flipped_tiles_reduction false: mirrored tiles still stored once");
        if (number_field(info, "height"))
            entry.notes.push_back("height: the maps of the picture converted as one");
        take_colors(info, colors, true, entry);
        entry.group = text_field(info, "palette_item");
    } else if (type == "affine_bg" || type == "affine_bg_tiles") {
        entry.options["kind"] = std::string("affine");
        entry.options["pal_cnt"] = std::int64_t{1};
        entry.options["pal_size"] = std::int64_t{256};
    } else if (type == "direct_bitmap" || type == "palette_bitmap") {
        entry.options["kind"] = std::string("bitmap");
        entry.options["pal_cnt"] = std::int64_t{1};
        entry.options["pal_size"] = std::int64_t{256};
        entry.notes.push_back(type + ": written as an 8-bit preview");
    } else {
        entry.message = "unknown type \"" + type + "\"";
        return entry;
    }
    take_compression(info, entry);
    return entry;
}

side_entry read_side_file(const fs::path& picture) {
    std::error_code error;
    fs::path side = picture;
    side.replace_extension(".json");
    const bool butano = fs::is_regular_file(side, error);
    if (!butano) {
        side.replace_extension(".grit");
        if (!fs::is_regular_file(side, error)) return {};
    }
    side_entry entry;
    std::vector<std::uint8_t> bytes;
    if (!read_whole_file(side, bytes)) {
        entry.message = "Cannot read " + side.string();
        return entry;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (butano) {
        bitmap image;
        std::ostringstream ignored; // the build reads the picture again and prints its notices then
        if (read_bitmap(picture.string(), image, ignored) != 0) {
            entry.message = picture.string() + ": " + ignored.str().substr(1);
            return entry;
        }
        const BITMAPINFOHEADER& h = image.info_header;
        const int colors = h.biBitCount > 8 ? 0
                           : h.biClrUsed > 0
                               ? static_cast<int>(std::min<std::uint32_t>(h.biClrUsed, 256))
                               : 1 << h.biBitCount;
        std::uint32_t first = 0;
        if (image.color_table.size() >= 3)
            first = std::uint32_t{image.color_table[2]} << 16 | image.color_table[1] << 8 |
                    image.color_table[0];
        entry = read_butano_entry(text, h.biWidth, h.biHeight, colors, first);
    } else {
        entry.found = true;
        entry.message = read_grit_entry(text, entry.options, entry.notes);
    }
    entry.file = side.string();
    if (!entry.message.empty()) entry.message = side.string() + ": " + entry.message;
    return entry;
}

} // namespace vardel
