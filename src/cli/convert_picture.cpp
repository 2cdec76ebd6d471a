// The conversion itself: cut, group, build palettes, dither.
#include "cli/cli.h"
#include "dither/dither.h"
#include "quantize/quantize.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

#include <thread>

namespace vardel {

// Each array is released as soon as the stages after it no longer need it.
namespace {

// The refined groups and palettes, dithered, replace the picture's own when they show the
// picture better; on a tie the unrefined result stays. The unrefined picture is dithered on a
// thread of its own while the refinement runs.
void refine_picture(std::span<const tile_pixels> tile_set, std::int32_t pal_size,
                    dithered_picture& d) {
    const group_palettes designed{std::move(d.tile_groups), std::move(d.palette_set)};
    std::uint64_t designed_error = 0;
    std::jthread designed_walk([&] {
        d.index_tiles = dither_tiles(tile_set, d.tiles_x, d.tiles_y, designed.palette_set,
                                     designed.tile_groups, pal_size);
        designed_error = measure_dithered_error(tile_set, designed, d.index_tiles);
    });
    group_palettes refined = refine_group_palettes(tile_set, designed, pal_size);
    std::vector<tile_indices> refined_tiles = dither_tiles(
        tile_set, d.tiles_x, d.tiles_y, refined.palette_set, refined.tile_groups, pal_size);
    const std::uint64_t refined_error = measure_dithered_error(tile_set, refined, refined_tiles);
    designed_walk.join();
    if (refined_error < designed_error) {
        d.tile_groups = std::move(refined.tile_groups);
        d.palette_set = std::move(refined.palette_set);
        d.index_tiles = std::move(refined_tiles);
    } else {
        d.tile_groups = designed.tile_groups;
        d.palette_set = designed.palette_set;
    }
}

} // namespace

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
        refine_picture(tile_set, pal_size, d);
        return d;
    }
    d.index_tiles =
        dither_tiles(tile_set, d.tiles_x, d.tiles_y, d.palette_set, d.tile_groups, pal_size);
    return d;
}

} // namespace vardel
