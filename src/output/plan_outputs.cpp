// The settings resolved once the pictures are read: what each picture writes, and how.
#include "output/output_steps.h"

#include <algorithm>

namespace vardel {
namespace {

// Whether the background of the layout has room beyond the picture.
bool leaves_room(std::int32_t tiles_x, std::int32_t tiles_y, const encoding& encode) {
    switch (encode.layout) {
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

// The choices of the conversion for a picture of tiles_x by tiles_y tiles, with the tiles that
// -d lets share a stored tile: only without flips and of one group on an affine map, of one
// group in the 8-bit layout. Where the background is larger than the picture its layout may add
// a blank tile, for which --max-tiles keeps room.
conversion_choices choices_for(const run_settings& s, std::int32_t tiles_x, std::int32_t tiles_y) {
    conversion_choices c = s.choices;
    const bool affine = s.encode.layout == map_layout::affine;
    const console_rules& rules = rules_for(s.target);
    c.budget.sharing.flips = !affine && rules.flips;
    c.budget.sharing.across_groups =
        !affine && palettes_for(rules, slots_for_pal_size(s.pal_size)) > 1;
    if (c.budget.max_tiles > 1 && s.output == output_kind::deduplicated &&
        leaves_room(tiles_x, tiles_y, s.encode))
        --c.budget.max_tiles;
    return c;
}

bool has_transparent_pixels(std::span<const cut_picture> pictures) {
    return std::any_of(pictures.begin(), pictures.end(),
                       [](const cut_picture& p) { return !p.tile_masks.empty(); });
}

// The layout of the palettes on the console: its color bits, its slot 0.
palette_layout layout_for(const run_settings& s, bool transparency) {
    palette_layout layout(s.pal_size, transparency);
    const console_rules& rules = rules_for(s.target);
    layout.color_bits = rules.color_bits;
    layout.draws_slot_zero = rules.slot_zero_rule == slot_zero::drawn;
    return layout;
}

// Palettes from a file for a console of fewer levels than the GBA's: each color at its step's
// level, as the console shows it and the reducer would make it.
palette_file fit_imposed(palette_file imposed, palette_layout layout) {
    if (layout.color_bits >= gba_color_bits) return imposed;
    for (palette& p : imposed.palette_set)
        for (color6& c : p) c = snap_color(c, layout.color_bits);
    imposed.gba_levels = false;
    return imposed;
}

} // namespace

output_plan plan_outputs(const run_settings& s, std::span<const cut_picture> pictures,
                         palette_file imposed) {
    output_plan plan;
    plan.output = s.output;
    plan.pal_slots = slots_for_pal_size(s.pal_size);
    plan.encode = s.encode;
    plan.layers = s.layers;
    // Any transparent pixel keeps slot 0 of every palette for it.
    plan.layers.transparency = s.layers.transparency || has_transparent_pixels(pictures);
    const palette_layout layout = layout_for(s, plan.layers.transparency);
    plan.palettes = {s.pal_cnt, layout, fit_imposed(std::move(imposed), layout)};
    plan.shared_tiles = s.shared_tiles;
    plan.checks_text_map = checks_text_map(s);
    plan.target = s.target;
    const console_rules& rules = rules_for(s.target);
    plan.bits_per_pixel = bits_per_pixel_for(rules, plan.pal_slots);
    if (!s.first_tile_given) plan.layers.first_tile = static_cast<int>(rules.default_first_tile);
    plan.backdrop = s.backdrop;
    if (s.sprites)
        plan.frames = frame_sheet_for(pictures[0].tiles_x, pictures[0].tiles_y, *s.sprites);
    const std::vector<picture_files> listed = list_pictures(s);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const bool main_picture = i == 0;
        const picture_files& files = listed[i];
        plan.pictures.push_back({files.in_file, files.out_file,
                                 choices_for(s, pictures[i].tiles_x, pictures[i].tiles_y),
                                 main_picture, main_picture || !s.shared_tiles,
                                 s.choices.budget.max_tiles});
    }
    return plan;
}

std::vector<picture_files> list_pictures(const run_settings& s) {
    std::vector<picture_files> pictures{{s.in_file, s.out_file}};
    pictures.insert(pictures.end(), s.more_pictures.begin(), s.more_pictures.end());
    return pictures;
}

std::vector<std::string> list_output_paths(const run_settings& s) {
    if (s.request != run_request::convert) return {};
    std::vector<picture_files> pictures = list_pictures(s);
    if (s.sprites) pictures.resize(1); // the frames of one sheet
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string& out = pictures[i].out_file;
        if (s.output == output_kind::bitmap) {
            paths.push_back(out + ".bmp");
            continue;
        }
        switch (s.encode.format) {
        case source_format::raw:
            if (i == 0 || !s.shared_tiles) paths.push_back(out + ".gfx");
            paths.push_back(out + ".map");
            if (s.target == console::gbc) paths.push_back(out + ".atr"); // the map's attributes
            if (i == 0) paths.push_back(out + ".pal");
            break;
        case source_format::c:
            paths.insert(paths.end(), {out + ".c", out + ".h"});
            break;
        case source_format::assembly:
            paths.insert(paths.end(), {out + ".s", out + ".h"});
            break;
        }
    }
    return paths;
}

std::string notice_for_frames(const cut_picture& sheet, const frame_sheet& f) {
    if (f.frames_x * f.tiles_wide() == sheet.tiles_x &&
        f.frames_y * f.tiles_high() == sheet.tiles_y)
        return {};
    return "\nDimensions cropped to whole frames of " + std::to_string(f.shape.width) + "x" +
           std::to_string(f.shape.height);
}

} // namespace vardel
