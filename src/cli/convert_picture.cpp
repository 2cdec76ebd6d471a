// The conversion itself: cut, group, build palettes, dither.
#include "cli/cli.h"
#include "dither/dither.h"
#include "quantize/quantize.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

#include <future>
#include <system_error>

namespace vardel {

namespace {

std::future<dithered_groups> dither_on_a_thread(std::span<const tile_pixels> tile_set,
                                                const dithered_picture& d, group_palettes groups,
                                                std::int32_t pal_size, bool keep_errors) {
    try {
        return std::async(std::launch::async, dither_groups, tile_set, d.tiles_x, d.tiles_y, groups,
                          pal_size, keep_errors);
    } catch (const std::system_error&) { // no thread to be had: dither when asked
        return std::async(std::launch::deferred, dither_groups, tile_set, d.tiles_x, d.tiles_y,
                          std::move(groups), pal_size, keep_errors);
    }
}

// The picture's own groups and palettes are refined on 6-bit errors, that refinement polished
// on 5-bit errors, and the better of the two when dithered polished on the error of the dithered
// picture itself. The unrefined and 6-bit results are dithered on threads of their own while
// the next refinement runs. Whichever shows the picture with the least error is kept, the
// unrefined result on a tie, so a refinement must do strictly better to replace it. Measured on
// photographs, 6-bit rounds gain little beyond 32, and 5-bit ones from a 6-bit result beyond 8.
void refine_picture(std::span<const tile_pixels> tile_set, std::int32_t pal_size,
                    dithered_picture& d) {
    const group_palettes designed{std::move(d.tile_groups), std::move(d.palette_set)};
    std::future<dithered_groups> designed_walk =
        dither_on_a_thread(tile_set, d, designed, pal_size, false);
    group_palettes six_bit =
        refine_group_palettes(tile_set, designed, pal_size, error_levels::six_bit, 32);
    // Either refinement may be polished, which starts from the errors of its walk.
    std::future<dithered_groups> six_bit_walk =
        dither_on_a_thread(tile_set, d, six_bit, pal_size, true);
    dithered_groups refined =
        dither_groups(tile_set, d.tiles_x, d.tiles_y,
                      refine_group_palettes(tile_set, six_bit, pal_size, error_levels::five_bit, 8),
                      pal_size, true);
    if (dithered_groups six_bit_shown = six_bit_walk.get(); six_bit_shown.error <= refined.error)
        refined = std::move(six_bit_shown);
    refined =
        polish_dithered_groups(tile_set, d.tiles_x, d.tiles_y, std::move(refined), pal_size, 32);
    dithered_groups best = designed_walk.get();
    if (refined.error < best.error) best = std::move(refined);
    d.tile_groups = std::move(best.groups.tile_groups);
    d.palette_set = std::move(best.groups.palette_set);
    d.index_tiles = std::move(best.index_tiles);
}

} // namespace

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
        refine_picture(tile_set, pal_size, d);
        return d;
    }
    d.index_tiles =
        dither_tiles(tile_set, d.tiles_x, d.tiles_y, d.palette_set, d.tile_groups, pal_size);
    return d;
}

} // namespace vardel
