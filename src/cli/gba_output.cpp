// The GBA data of -r and -d: encoded as asked, checked against what the GBA can address, written.
#include "cli/gba_output.h"

namespace vardel {
namespace {

bool deduplicates(const run_settings& s) { return s.output_mode == 'd'; }

// A text map's tile numbers have 10 bits and its palette banks 4. -r keeps its map in rows,
// whose fields may overflow, unless a background layout is asked for.
bool checks_text_map(const run_settings& s) {
    return deduplicates(s) || s.encode.layout == map_layout::screenblocks;
}

std::string pixels_text(std::int32_t tiles_x, std::int32_t tiles_y) {
    return std::to_string(tiles_x * tile_size) + "x" + std::to_string(tiles_y * tile_size);
}

gba_data encode_picture(const dithered_picture& d, const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    if (s.encode.layout == map_layout::affine)
        return encode_affine(d.index_tiles, d.palette_set, pal_slots, d.tile_groups, d.tiles_x,
                             d.tiles_y, deduplicates(s));
    raw_data raw =
        deduplicates(s)
            ? encode_deduplicated(d.index_tiles, d.palette_set, pal_slots, d.tile_groups).raw
            : encode_raw(d.index_tiles, d.palette_set, pal_slots, d.tile_groups);
    return describe_text_data(std::move(raw), pal_slots, d.tiles_x, d.tiles_y, s.pal_cnt);
}

gba_data lay_out_map(gba_data data, const run_settings& s) {
    const gba_layout& l = data.layout;
    switch (s.encode.layout) {
    case map_layout::screenblocks:
        return lay_out_text_map(std::move(data), *text_bg_size_for(l.map_width, l.map_height));
    case map_layout::affine:
        return lay_out_affine_map(std::move(data), *affine_bg_size_for(l.map_width, l.map_height));
    default:
        return data;
    }
}

// `tiles` counts the blank tile of the layout where it added one.
std::string check_tile_count(std::size_t tiles, bool with_blank, const run_settings& s) {
    const bool affine = s.encode.layout == map_layout::affine;
    if (!affine && !checks_text_map(s)) return {};
    const std::size_t limit = affine ? affine_tile_limit : map_tile_limit;
    if (tiles <= limit) return {};
    return std::string("\nToo many tiles for ") + (affine ? "an affine map: " : "a GBA map: ") +
           std::to_string(tiles) + (deduplicates(s) ? " distinct tiles" : " tiles") +
           (with_blank ? " with the blank one" : "") + ", at most " + std::to_string(limit);
}

std::string check_lz77_size(const gba_data& data) {
    for (const auto& [bytes, what] : {std::pair{&data.raw.gfx, "tiles"}, {&data.raw.map, "map"}})
        if (bytes->size() > lz77_size_limit)
            return "\nToo large for LZ77: " + std::to_string(bytes->size()) + " bytes of " + what +
                   ", at most " + std::to_string(lz77_size_limit);
    return {};
}

// Whether the background of the layout has room beyond the picture.
bool leaves_room(std::int32_t tiles_x, std::int32_t tiles_y, const run_settings& s) {
    switch (s.encode.layout) {
    case map_layout::screenblocks: {
        const int size = *text_bg_size_for(tiles_x, tiles_y);
        return tiles_x != ((size & 1) != 0 ? 64 : 32) || tiles_y != ((size & 2) != 0 ? 64 : 32);
    }
    case map_layout::affine: {
        const std::int32_t side = 16 << *affine_bg_size_for(tiles_x, tiles_y);
        return tiles_x != side || tiles_y != side;
    }
    default:
        return false;
    }
}

} // namespace

std::string message_for(const save_status& saved) {
    return saved.ok ? std::string{} : "\nCannot write " + saved.failed_path;
}

conversion_choices choices_for(const run_settings& s, std::int32_t tiles_x, std::int32_t tiles_y) {
    conversion_choices c = s.choices;
    const bool affine = s.encode.layout == map_layout::affine;
    c.sharing.flips = !affine;
    c.sharing.across_groups = !affine && uses_4bpp(slots_for_pal_size(s.pal_size));
    if (c.max_tiles > 1 && deduplicates(s) && leaves_room(tiles_x, tiles_y, s)) --c.max_tiles;
    return c;
}

std::string check_gba_settings(const run_settings& s) {
    if (!s.encode.is_plain() && s.output_mode != 'r' && !deduplicates(s))
        return "\n--format, --compress and --map need -r or -d";
    if (s.encode.layout == map_layout::affine && s.choices.max_tiles > affine_tile_limit)
        return "\n--max-tiles is at most " + std::to_string(affine_tile_limit) +
               " with --map affine";
    // The 8-bit layouts' maps name no palette.
    if (!checks_text_map(s) || !uses_4bpp(slots_for_pal_size(s.pal_size)) ||
        s.pal_cnt <= map_palette_limit)
        return {};
    return "\nToo many palettes for a GBA map: " + std::to_string(s.pal_cnt) + ", at most " +
           std::to_string(map_palette_limit);
}

std::string check_background_size(std::int32_t tiles_x, std::int32_t tiles_y,
                                  const run_settings& s) {
    if (s.encode.layout == map_layout::screenblocks && !text_bg_size_for(tiles_x, tiles_y))
        return "\nToo large for a GBA text background: " + pixels_text(tiles_x, tiles_y) +
               " pixels, at most 512x512";
    if (s.encode.layout == map_layout::affine && !affine_bg_size_for(tiles_x, tiles_y))
        return "\nToo large for an affine background: " + pixels_text(tiles_x, tiles_y) +
               " pixels, at most 1024x1024";
    return {};
}

std::string write_gba_data(const dithered_picture& d, const run_settings& s) {
    gba_data data = encode_picture(d, s);
    const std::size_t picture_tiles = data.layout.tile_count;
    data = lay_out_map(std::move(data), s);
    if (std::string message =
            check_tile_count(data.layout.tile_count, data.layout.tile_count > picture_tiles, s);
        !message.empty())
        return message;
    if (s.encode.lz77) {
        if (std::string message = check_lz77_size(data); !message.empty()) return message;
        data = compress_gba_data(std::move(data));
    }
    return message_for(save_files(list_output_files(s.out_file, std::move(data), s.encode.format)));
}

} // namespace vardel
