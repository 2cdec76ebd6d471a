// A sheet of sprites: what its settings rule out, its preview, and its objects' data.
#include "cli/gba_output.h"

namespace vardel {
namespace {

// Settings for a sheet of sprites are checked first, from the command line alone; the encoders
// then turn a converted picture into a preview bitmap or into object data. Both encoders need the
// picture's frames to be set, and both reorder its tiles through a list of tile positions, one for
// the sheet and one for object memory. Checks report by message: an empty string means that the
// run may go on.
bool has_256_colors(const run_settings& s) { return !uses_4bpp(slots_for_pal_size(s.pal_size)); }

// What the settings ask of sprites that the conversion of backgrounds alone gives.
std::string check_background_options(const run_settings& s) {
    if (s.encode.layout != map_layout::rows)
        return "\n--map lays out a background's map: not with --sprites";
    if (s.choices.max_tiles > 0)
        return "\n--max-tiles merges a background's tiles: not with --sprites";
    if (!s.more_pictures.empty() || s.shared_tiles)
        return "\n--picture and --shared-tiles convert backgrounds: not with --sprites";
    return {};
}

// Sprites of 256 colors read the whole object palette, their tiles two tile numbers each.
std::string check_256_colors(const run_settings& s) {
    if (s.pal_cnt > 1)
        return "\nSprites of 256 colors share one palette: pal_cnt must be 1, not " +
               std::to_string(s.pal_cnt);
    if (s.layers.first_palette > 0)
        return "\n--first-palette numbers banks of 16 colors: not with sprites of 256 colors";
    if (s.layers.first_tile % 2 != 0)
        return "\n--first-tile must be even for sprites of 256 colors: " +
               std::to_string(s.layers.first_tile);
    return {};
}

// The last bank counts, not only the number of palettes: 4 palettes from bank 12 end exactly at 16
// and fit, while from bank 13 they are refused.
std::string check_banks(const run_settings& s) {
    if (s.layers.first_palette + s.pal_cnt <= map_palette_limit) return {};
    return "\nToo many palettes for GBA objects: " + std::to_string(s.pal_cnt) +
           (s.layers.first_palette > 0 ? " from bank " + std::to_string(s.layers.first_palette)
                                       : std::string{}) +
           ", at most 16";
}

// The stored tiles must fit attribute 2's tile numbers.
std::string check_object_tiles(const gba_layout& l, const run_settings& s) {
    // The limit is in tile numbers of 32 bytes, so an 8-bit tile counts twice: 600 of them need
    // 1200 numbers and are refused, though 600 is below 1024.
    const std::size_t numbers = l.tile_count * (l.bits_per_pixel == 8 ? 2 : 1);
    const auto first = static_cast<std::size_t>(s.layers.first_tile);
    if (first + numbers <= object_tile_limit) return {};
    return "\nToo many tiles for GBA objects: " + std::to_string(l.tile_count) +
           (s.output_mode == 'd' ? " tiles of distinct frames" : " tiles") +
           (l.bits_per_pixel == 8 ? " (" + std::to_string(numbers) + " tile numbers)"
                                  : std::string{}) +
           (first > 0 ? " from tile " + std::to_string(first) : std::string{}) + ", at most " +
           std::to_string(object_tile_limit);
}

} // namespace

std::string check_sprite_settings(const run_settings& s) {
    if (!s.sprites) return {};
    if (std::string message = check_background_options(s); !message.empty()) return message;
    // The bank check is skipped for 256 colors because check_256_colors already refuses a second
    // palette and a first palette above 0.
    return has_256_colors(s) ? check_256_colors(s) : check_banks(s);
}

std::string notice_for_frames(std::int32_t tiles_x, std::int32_t tiles_y, const frame_sheet& f) {
    // Compares in tiles: 2 frames of 4 tiles cover 8, so a sheet 10 tiles wide gets the notice.
    if (f.frames_x * f.tiles_wide() == tiles_x && f.frames_y * f.tiles_high() == tiles_y) return {};
    return "\nDimensions cropped to whole frames of " + std::to_string(f.shape.width) + "x" +
           std::to_string(f.shape.height);
}

output_file encode_sprite_preview(const dithered_picture& d, const run_settings& s,
                                  const std::string& out_file) {
    const frame_sheet& frames = *d.frames;
    const std::vector<std::size_t> sheet = find_sheet_tiles(frames);
    // Pixels and groups must be picked by the same list, or tiles would be drawn with another
    // tile's palette.
    return {out_file + ".bmp",
            encode_bitmap(pick_tiles(std::span(d.index_tiles), sheet),
                          frames.frames_x * frames.tiles_wide(),
                          frames.frames_y * frames.tiles_high(), d.palette_set,
                          slots_for_pal_size(s.pal_size),
                          pick_tiles(std::span(d.tile_groups), sheet), s.layers)};
}

std::string add_sprite_files(const dithered_picture& d, const run_settings& s,
                             std::vector<output_file>& files) {
    const frame_sheet& frames = *d.frames;
    const std::vector<std::size_t> where = find_object_tiles(frames);
    gba_data data = encode_sprites(
        pick_tiles(std::span(d.index_tiles), where), find_frame_groups(d.tile_groups, frames),
        d.palette_set, slots_for_pal_size(s.pal_size), frames, s.output_mode == 'd', s.layers);
    // This has to wait for the encoding, since with -d the number of stored tiles is known only
    // once equal frames are merged.
    if (std::string message = check_object_tiles(data.layout, s); !message.empty()) return message;
    if (s.encode.lz77) {
        // The limit applies to the size before compression, so it is tested while the raw tiles
        // are still there.
        if (data.raw.gfx.size() > lz77_size_limit)
            return "\nToo large for LZ77: " + std::to_string(data.raw.gfx.size()) +
                   " bytes of tiles, at most " + std::to_string(lz77_size_limit);
        data = compress_gba_data(std::move(data));
    }
    // Nothing is added to `files` until every check has passed, so a refusal leaves the caller's
    // list as it was.
    for (output_file& f : list_output_files(s.out_file, std::move(data), s.encode.format))
        files.push_back(std::move(f));
    return {};
}

} // namespace vardel
