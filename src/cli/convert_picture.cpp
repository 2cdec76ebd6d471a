// The conversion itself: cut, group, build palettes, dither, and merge tiles to a budget.
#include "cli/cli.h"
#include "dither/dither.h"
#include "merge/merge.h"
#include "pack/pack.h"
#include "quantize/quantize.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

namespace vardel {
namespace {

// The groups and palettes from the tile means.
void group_tiles(std::span<const tile_pixels> tile_set, std::int32_t pal_cnt,
                 std::int32_t pal_size, dithered_picture& d) {
    {
        const std::vector<color6> tile_means = compute_tile_means(tile_set);
        std::vector<color6> group_colors(static_cast<std::size_t>(pal_cnt)); // zero-filled
        reduce_colors(tile_means, group_colors);
        d.tile_groups = assign_tile_groups(tile_means, group_colors);
    }
    d.palette_set = build_group_palettes(tile_set, d.tile_groups, pal_cnt, pal_size);
}

// The groups, palettes and slots of every tile. With --refine, colors that fit the palettes
// are shown exactly, which no refinement can better; like any refinement, the exact result
// replaces the unrefined one only where that one is not exact already.
void show_picture(std::span<const tile_pixels> tile_set, std::int32_t pal_cnt,
                  std::int32_t pal_size, const conversion_choices& choices, dithered_picture& d) {
    group_tiles(tile_set, pal_cnt, pal_size, d);
    auto dither_unrefined = [&] {
        d.index_tiles = dither_picture(choices.dither, tile_set, d.tiles_x, d.tiles_y,
                                       d.palette_set, d.tile_groups, pal_size);
    };
    if (!choices.refine) {
        dither_unrefined();
        return;
    }
    if (std::optional<exact_picture> exact = pack_exact_palettes(tile_set, pal_cnt, pal_size)) {
        dither_unrefined();
        if (measure_dithered_error(tile_set, {d.tile_groups, d.palette_set}, d.index_tiles) != 0) {
            d.tile_groups = std::move(exact->tile_groups);
            d.palette_set = std::move(exact->palette_set);
            d.index_tiles = std::move(exact->index_tiles);
        }
        return;
    }
    refined_groups r = refine_picture(tile_set, d.tiles_x, d.tiles_y,
                                      {std::move(d.tile_groups), std::move(d.palette_set)},
                                      pal_size, choices.dither);
    d.tile_groups = std::move(r.groups.tile_groups);
    d.palette_set = std::move(r.groups.palette_set);
    d.index_tiles = std::move(r.index_tiles);
}

} // namespace

// Each array is released as soon as the stages after it no longer need it.
dithered_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                 const conversion_choices& choices) {
    dithered_picture d;
    d.tiles_x = image.info_header.biWidth / tile_size;
    d.tiles_y = image.info_header.biHeight / tile_size;
    std::vector<tile_pixels> tile_set =
        cut_tiles(image.pixels, image.info_header, image.color_table);
    image = bitmap{};
    show_picture(tile_set, pal_cnt, pal_size, choices, d);
    if (choices.max_tiles > 0) {
        merged_tiles m = merge_alike_tiles(tile_set, d.tile_groups, d.palette_set, d.index_tiles,
                                           pal_size, choices.dither, choices.max_tiles,
                                           choices.sharing);
        d.palette_set = std::move(m.palette_set);
        d.index_tiles = std::move(m.index_tiles);
    }
    return d;
}

} // namespace vardel
