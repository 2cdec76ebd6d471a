// The conversion itself: group, build palettes (or take the imposed ones), refine, dither, and
// merge tiles to a budget, for one picture or several stacked into one.
#include "convert/convert.h"
#include "pack/pack.h"
#include "refine/refine.h"

#include <algorithm>

namespace vardel {
namespace {

// The groups, palettes and slots of every tile. With --refine, colors that fit the palettes
// are shown exactly, which no refinement can better; like any refinement, the exact result
// replaces the unrefined one only where the GBA does not show that one exactly already.
converted_tiles show_tiles(const tiled_picture& p, const palette_choice& palettes,
                           const conversion_choices& choices) {
    const palette_layout layout = palettes.layout;
    if (!palettes.imposed.palette_set.empty())
        return assign_fixed_palettes(p, palettes.imposed.palette_set, layout, choices.refine,
                                     palettes.imposed.gba_levels, choices.dither);
    converted_tiles r{group_tiles(p, palettes.pal_cnt, layout), {}};
    const auto dither_unrefined = [&] {
        r.index_tiles = dither_picture(choices.dither, p, r.groups, layout);
    };
    if (!choices.refine) {
        dither_unrefined();
        return r;
    }
    if (std::optional<converted_tiles> exact = pack_exact_palettes(p, palettes.pal_cnt, layout)) {
        dither_unrefined();
        if (measure_error_on_the_gba(p, r.groups, r.index_tiles, layout) != 0)
            r = std::move(*exact);
        return r;
    }
    return refine_picture(p, std::move(r.groups), layout, choices.dither);
}

// On a console of fewer levels than the GBA's every palette color takes its step's level, which
// the console shows and every stage has measured it as (console_level); the few that a stage left
// between them (a refinement's start, kept as its best) would otherwise be cut to the level
// below.
void put_on_console_levels(palette_layout layout, std::vector<palette>& palette_set) {
    if (layout.color_bits >= gba_color_bits) return;
    for (palette& p : palette_set)
        for (color6& c : p) c = snap_color(c, layout.color_bits);
}

// A tile (a frame) that shows nothing takes the first palette, whatever the refinement made of
// it, so that its zeros are one tile in every map layout.
void give_clear_tiles_the_first_palette(const tiled_picture& p, std::vector<std::uint8_t>& groups) {
    if (p.tile_masks.empty()) return;
    for (std::size_t first = 0; first < groups.size(); first += p.frame_tiles) {
        const std::size_t end = std::min(groups.size(), first + p.frame_tiles);
        bool clear = true;
        for (std::size_t t = first; t < end && clear; ++t)
            clear = p.tile_masks[t] == all_transparent;
        if (clear)
            std::fill(groups.begin() + static_cast<std::ptrdiff_t>(first),
                      groups.begin() + static_cast<std::ptrdiff_t>(end), 0);
    }
}

// With a tile budget, the most alike tiles of the picture merged last, each kept tile dithered
// as the picture is shown.
void merge_to_budget(const tiled_picture& p, palette_layout layout,
                     const conversion_choices& choices, converted_tiles& shown) {
    if (choices.budget.max_tiles == 0) return;
    const dithering how =
        choices.refine ? dithering_for_refine(choices.dither) : dithering{choices.dither};
    shown = merge_alike_tiles(p, std::move(shown), layout, how, choices.budget);
}

// The tiles of every picture of a stack, each merged to its own budget.
std::vector<converted_picture> take_pictures(std::span<const cut_picture> pictures,
                                             const picture_stack& stack,
                                             const converted_tiles& shown,
                                             const palette_choice& palettes,
                                             std::span<const conversion_choices> choices) {
    std::vector<converted_picture> result;
    const cut_picture& stacked = stack.stacked;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const cut_picture& p = pictures[i];
        const auto take = [&](const auto& values) {
            return take_from_stack(std::span(values), stacked.tiles_x, stack.first_rows[i],
                                   p.tiles_x, p.tiles_y);
        };
        result.push_back(
            {p.tiles_x,
             p.tiles_y,
             {{take(shown.groups.tile_groups), shown.groups.palette_set}, take(shown.index_tiles)},
             {}});
        if (choices[i].budget.max_tiles == 0) continue;
        cut_picture own{take(stacked.tile_set), take(stacked.tile_masks), p.tiles_x, p.tiles_y};
        // A picture without transparent pixels of its own has none in the stack either.
        if (std::all_of(own.tile_masks.begin(), own.tile_masks.end(),
                        [](tile_mask m) { return m == 0; }))
            own.tile_masks.clear();
        merge_to_budget(own.view(), palettes.layout, choices[i], result.back().tiles);
    }
    return result;
}

} // namespace

std::vector<converted_picture> convert_pictures(std::vector<cut_picture>&& pictures,
                                                const palette_choice& palettes,
                                                std::span<const conversion_choices> choices) {
    if (pictures.size() == 1) {
        const tiled_picture p = pictures[0].view();
        converted_tiles shown = show_tiles(p, palettes, choices[0]);
        put_on_console_levels(palettes.layout, shown.groups.palette_set);
        give_clear_tiles_the_first_palette(p, shown.groups.tile_groups);
        merge_to_budget(p, palettes.layout, choices[0], shown);
        std::vector<converted_picture> result;
        result.push_back({p.tiles_x, p.tiles_y, std::move(shown), {}});
        pictures[0] = {}; // the tiles, while the outputs are encoded
        return result;
    }
    const picture_stack stack = stack_pictures(pictures);
    for (cut_picture& p : pictures) { // the stack holds the tiles now
        p.tile_set = {};
        p.tile_masks = {};
    }
    converted_tiles shown = show_tiles(stack.stacked.view(), palettes, choices[0]);
    put_on_console_levels(palettes.layout, shown.groups.palette_set);
    give_clear_tiles_the_first_palette(stack.stacked.view(), shown.groups.tile_groups);
    return take_pictures(pictures, stack, shown, palettes, choices);
}

converted_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                  const conversion_choices& choices) {
    std::vector<cut_picture> pictures(1);
    pictures[0] = cut_bitmap(std::move(image), std::nullopt);
    const palette_layout layout(pal_size, !pictures[0].tile_masks.empty());
    return std::move(
        convert_pictures(std::move(pictures), {pal_cnt, layout, {}}, {&choices, 1})[0]);
}

} // namespace vardel
