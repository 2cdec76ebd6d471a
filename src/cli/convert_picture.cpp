// The conversion itself: cut, group, build palettes, dither.
#include "cli/cli.h"
#include "dither/dither.h"
#include "quantize/quantize.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

#include <future>
#include <system_error>

namespace vardel {

// Each array is released as soon as the stages after it no longer need it.
namespace {

// One way to show the picture: groups and palettes, the dithered slots, and the error.
struct shown_picture {
    group_palettes groups;
    std::vector<tile_indices> index_tiles;
    std::uint64_t error = 0;
};

shown_picture show_picture(std::span<const tile_pixels> tile_set, const dithered_picture& d,
                           group_palettes groups, std::int32_t pal_size) {
    shown_picture shown{std::move(groups), {}, 0};
    shown.index_tiles = dither_tiles(tile_set, d.tiles_x, d.tiles_y, shown.groups.palette_set,
                                     shown.groups.tile_groups, pal_size);
    shown.error = measure_dithered_error(tile_set, shown.groups, shown.index_tiles);
    return shown;
}

// The picture's own groups and palettes, their refinement on 6-bit errors and that refinement
// polished on 5-bit errors, each dithered on a thread of its own while the next is refined; the
// one that shows the picture with the least error is kept, the earlier one on a tie, so a
// refinement must do strictly better to replace the unrefined result. Measured on photographs,
// 6-bit rounds gain little beyond 32 and 5-bit ones, from a 6-bit result, beyond 16.
void refine_picture(std::span<const tile_pixels> tile_set, std::int32_t pal_size,
                    dithered_picture& d) {
    const group_palettes designed{std::move(d.tile_groups), std::move(d.palette_set)};
    auto show = [&](group_palettes groups) {
        try {
            return std::async(std::launch::async, show_picture, tile_set, std::cref(d), groups,
                              pal_size);
        } catch (const std::system_error&) { // no thread to be had: dither when asked
            return std::async(std::launch::deferred, show_picture, tile_set, std::cref(d),
                              std::move(groups), pal_size);
        }
    };
    std::future<shown_picture> shown[3];
    shown[0] = show(designed);
    const group_palettes six_bit =
        refine_group_palettes(tile_set, designed, pal_size, error_levels::six_bit, 32);
    shown[1] = show(six_bit);
    shown[2] = show(refine_group_palettes(tile_set, six_bit, pal_size, error_levels::five_bit, 16));
    shown_picture best = shown[0].get();
    for (std::size_t i = 1; i < 3; ++i) {
        shown_picture candidate = shown[i].get();
        if (candidate.error < best.error) best = std::move(candidate);
    }
    d.tile_groups = std::move(best.groups.tile_groups);
    d.palette_set = std::move(best.groups.palette_set);
    d.index_tiles = std::move(best.index_tiles);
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
