// The conversion itself: group, build palettes (or take the imposed ones), refine, dither, and
// merge tiles to a budget, for one picture or several stacked into one.
#include "cli/cli.h"
#include "dither/dither.h"
#include "merge/merge.h"
#include "pack/pack.h"
#include "quantize/quantize.h"
#include "refine/refine.h"

#include <algorithm>

namespace vardel {
namespace {

// The groups of the tiles from the tile means.
std::vector<std::uint8_t> group_by_tile_means(const cut_picture& p, std::int32_t pal_cnt) {
    const std::vector<color6> tile_means = compute_tile_means(p.tile_set, p.tile_masks);
    std::vector<color6> group_colors(static_cast<std::size_t>(pal_cnt)); // zero-filled
    reduce_colors(list_shown_means(tile_means, p.tile_masks), group_colors);
    return assign_tile_groups(tile_means, group_colors, p.tile_masks);
}

// The groups of the tiles from the means of their frames, as the tiles are grouped by theirs.
std::vector<std::uint8_t> group_by_frame_means(const cut_picture& p, std::int32_t pal_cnt) {
    const std::vector<color6> means = compute_frame_means(p.tile_set, p.tile_masks, p.frame_tiles);
    const std::vector<tile_mask> masks =
        list_frame_masks(p.tile_masks, p.tile_set.size(), p.frame_tiles);
    std::vector<color6> group_colors(static_cast<std::size_t>(pal_cnt)); // zero-filled
    reduce_colors(list_shown_means(means, masks), group_colors);
    return spread_frame_groups(assign_tile_groups(means, group_colors, masks), p.frame_tiles,
                               p.tile_set.size());
}

// The groups and palettes from the tile means (the frame means of frames of several tiles).
group_palettes group_tiles(const cut_picture& p, std::int32_t pal_cnt, palette_layout layout) {
    group_palettes g;
    g.tile_groups =
        p.frame_tiles > 1 ? group_by_frame_means(p, pal_cnt) : group_by_tile_means(p, pal_cnt);
    g.palette_set = build_group_palettes(p.tile_set, g.tile_groups, pal_cnt, layout, p.tile_masks);
    return g;
}

// The groups, palettes and slots of every tile. With --refine, colors that fit the palettes
// are shown exactly, which no refinement can better; like any refinement, the exact result
// replaces the unrefined one only where that one is not exact already.
refined_groups show_tiles(const cut_picture& p, const palette_choice& palettes,
                          const conversion_choices& choices) {
    const tiled_picture view{p.tile_set, p.tile_masks, p.tiles_x, p.tiles_y, p.frame_tiles};
    const palette_layout layout = palettes.layout;
    if (!palettes.imposed.palette_set.empty())
        return assign_fixed_palettes(view, palettes.imposed.palette_set, layout, choices.refine,
                                     palettes.imposed.gba_levels, choices.dither);
    refined_groups r{group_tiles(p, palettes.pal_cnt, layout), {}};
    const auto dither_unrefined = [&] {
        r.index_tiles =
            dither_picture(choices.dither, p.tile_set, p.tiles_x, p.tiles_y, r.groups.palette_set,
                           r.groups.tile_groups, layout, p.tile_masks);
    };
    if (!choices.refine) {
        dither_unrefined();
        return r;
    }
    if (std::optional<exact_picture> exact = pack_exact_palettes(
            p.tile_set, palettes.pal_cnt, layout, p.tile_masks, p.frame_tiles)) {
        dither_unrefined();
        if (measure_dithered_error(p.tile_set, r.groups, r.index_tiles, p.tile_masks) != 0)
            r = {{std::move(exact->tile_groups), std::move(exact->palette_set)},
                 std::move(exact->index_tiles)};
        return r;
    }
    return refine_picture(view, std::move(r.groups), layout, choices.dither);
}

// A tile (a frame) that shows nothing takes the first palette, whatever the refinement made of
// it, so that its zeros are one tile in every map layout.
void give_clear_tiles_the_first_palette(const cut_picture& p, std::vector<std::uint8_t>& groups) {
    const std::vector<tile_mask> masks =
        p.frame_tiles > 1 ? list_frame_masks(p.tile_masks, p.tile_set.size(), p.frame_tiles)
                          : p.tile_masks;
    for (std::size_t t = 0; t < groups.size(); ++t)
        if (!masks.empty() && masks[t / p.frame_tiles] == all_transparent) groups[t] = 0;
}

// With a tile budget, the most alike tiles of the picture merged last, each kept tile dithered
// as the picture is shown.
void merge_to_budget(const cut_picture& p, palette_layout layout, const conversion_choices& choices,
                     dithered_picture& d) {
    if (choices.max_tiles == 0) return;
    merged_tiles m = merge_alike_tiles(
        p.tile_set, d.tile_groups, d.palette_set, d.index_tiles, layout,
        choices.refine ? dithering_for_refine(choices.dither) : dithering{choices.dither},
        choices.max_tiles, choices.sharing, p.tile_masks);
    d.palette_set = std::move(m.palette_set);
    d.index_tiles = std::move(m.index_tiles);
}

} // namespace

std::vector<dithered_picture> convert_pictures(std::vector<cut_picture>&& pictures,
                                               const palette_choice& palettes,
                                               std::span<const conversion_choices> choices) {
    std::vector<dithered_picture> result;
    if (pictures.size() == 1) {
        const cut_picture& p = pictures[0];
        refined_groups r = show_tiles(p, palettes, choices[0]);
        give_clear_tiles_the_first_palette(p, r.groups.tile_groups);
        result.push_back({p.tiles_x, p.tiles_y, std::move(r.groups.tile_groups),
                          std::move(r.groups.palette_set), std::move(r.index_tiles)});
        merge_to_budget(p, palettes.layout, choices[0], result[0]);
        return result;
    }
    const picture_stack stack = stack_pictures(pictures);
    for (cut_picture& p : pictures) { // the stack holds the tiles now
        p.tile_set = {};
        p.tile_masks = {};
    }
    refined_groups r = show_tiles(stack.stacked, palettes, choices[0]);
    give_clear_tiles_the_first_palette(stack.stacked, r.groups.tile_groups);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const cut_picture& p = pictures[i];
        const auto take = [&](const auto& values) {
            return take_from_stack(std::span(values), stack.stacked.tiles_x, stack.first_rows[i],
                                   p.tiles_x, p.tiles_y);
        };
        result.push_back({p.tiles_x, p.tiles_y, take(r.groups.tile_groups), r.groups.palette_set,
                          take(r.index_tiles)});
        if (choices[i].max_tiles > 0) {
            const std::vector<tile_mask> masks = stack.stacked.tile_masks.empty()
                                                     ? std::vector<tile_mask>{}
                                                     : take(stack.stacked.tile_masks);
            cut_picture own{take(stack.stacked.tile_set), masks, p.tiles_x, p.tiles_y};
            // A picture without transparent pixels of its own has none in the stack either.
            if (std::all_of(own.tile_masks.begin(), own.tile_masks.end(),
                            [](tile_mask m) { return m == 0; }))
                own.tile_masks.clear();
            merge_to_budget(own, palettes.layout, choices[i], result.back());
        }
    }
    return result;
}

dithered_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                 const conversion_choices& choices) {
    std::vector<cut_picture> pictures(1);
    pictures[0] = cut_bitmap(std::move(image), std::nullopt);
    const palette_layout layout(pal_size, !pictures[0].tile_masks.empty());
    return std::move(
        convert_pictures(std::move(pictures), {pal_cnt, layout, {}}, {&choices, 1})[0]);
}

cut_picture cut_bitmap(bitmap&& image, std::optional<std::uint32_t> transparent_key) {
    cut_picture p;
    p.tiles_x = image.info_header.biWidth / tile_size;
    p.tiles_y = image.info_header.biHeight / tile_size;
    p.tile_set = cut_tiles(image.pixels, image.info_header, image.color_table);
    p.tile_masks =
        cut_tile_masks(image.pixels, image.info_header, image.color_table, transparent_key);
    image = bitmap{}; // released as soon as its tiles are cut
    return p;
}

} // namespace vardel
