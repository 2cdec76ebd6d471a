// The unrefined groups: tiles grouped by their means, and a palette built for each group.
#include "quantize/quantize.h"
#include "tiles/tile_steps.h"

namespace vardel {
namespace {

// The group colors that the means stand for, reduced from the means that show a pixel.
std::vector<color6> reduce_group_colors(std::span<const color6> means,
                                        std::span<const tile_mask> masks, int pal_cnt) {
    std::vector<color6> group_colors(static_cast<std::size_t>(pal_cnt)); // zero-filled
    reduce_colors(list_shown_means(means, masks), group_colors);
    return group_colors;
}

std::vector<std::uint8_t> group_by_tile_means(const tiled_picture& p, int pal_cnt) {
    const std::vector<color6> means = compute_tile_means(p.tile_set, p.tile_masks);
    return assign_tile_groups(means, reduce_group_colors(means, p.tile_masks, pal_cnt),
                              p.tile_masks);
}

// The tiles of a frame join the group of their frame's mean, as tiles join that of theirs.
std::vector<std::uint8_t> group_by_frame_means(const tiled_picture& p, int pal_cnt) {
    const std::vector<color6> means = compute_frame_means(p.tile_set, p.tile_masks, p.frame_tiles);
    const std::vector<tile_mask> masks =
        list_frame_masks(p.tile_masks, p.tile_set.size(), p.frame_tiles);
    return spread_frame_groups(
        assign_tile_groups(means, reduce_group_colors(means, masks, pal_cnt), masks), p.frame_tiles,
        p.tile_set.size());
}

} // namespace

group_palettes group_tiles(const tiled_picture& picture, int pal_cnt, palette_layout layout) {
    group_palettes g;
    g.tile_groups = picture.has_frames() ? group_by_frame_means(picture, pal_cnt)
                                         : group_by_tile_means(picture, pal_cnt);
    g.palette_set =
        build_group_palettes(picture.tile_set, g.tile_groups, pal_cnt, layout, picture.tile_masks);
    return g;
}

} // namespace vardel
