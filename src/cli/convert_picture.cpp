// The conversion itself: cut, group, build palettes, dither.
#include "cli/cli.h"
#include "dither/dither.h"
#include "quantize/quantize.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

namespace vardel {

// Each array is released as soon as the stages after it no longer need it.
dithered_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                 bool refine) {
    dithered_picture d;
    d.tiles_x = image.info_header.biWidth / tile_size;
    d.tiles_y = image.info_header.biHeight / tile_size;
    std::vector<tile_pixels> tile_set =
        cut_tiles(image.pixels, image.info_header, image.color_table);
    image = bitmap{};
    {
        const std::vector<color6> tile_means = compute_tile_means(tile_set);
        std::vector<color6> group_colors(static_cast<std::size_t>(pal_cnt)); // zero-filled
        reduce_colors(tile_means, group_colors);
        d.tile_groups = assign_tile_groups(tile_means, group_colors);
    }
    d.palette_set = build_group_palettes(tile_set, d.tile_groups, pal_cnt, pal_size);
    if (refine) {
        refined_groups r = refine_picture(tile_set, d.tiles_x, d.tiles_y,
                                          {std::move(d.tile_groups), std::move(d.palette_set)},
                                          pal_size);
        d.tile_groups = std::move(r.groups.tile_groups);
        d.palette_set = std::move(r.groups.palette_set);
        d.index_tiles = std::move(r.index_tiles);
        return d;
    }
    d.index_tiles =
        dither_tiles(tile_set, d.tiles_x, d.tiles_y, d.palette_set, d.tile_groups, pal_size);
    return d;
}

} // namespace vardel
