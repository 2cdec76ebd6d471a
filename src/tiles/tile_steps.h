// Private to the tiles: the means and masks that grouping reads.
#pragma once

#include "tiles/tiles.h"

#include <cstddef>
#include <span>
#include <vector>

namespace vardel {

// The mean color of every frame (runs of frame_tiles tiles in tile order) of all its opaque
// pixels, each level rounded down; black for a frame without any.
std::vector<color6> compute_frame_means(std::span<const tile_pixels> tile_set,
                                        std::span<const tile_mask> tile_masks,
                                        std::size_t frame_tiles);

// The frames' masks as grouping reads them: all_transparent for a frame without an opaque pixel,
// else 0. Empty when tile_masks is.
std::vector<tile_mask> list_frame_masks(std::span<const tile_mask> tile_masks,
                                        std::size_t tile_count, std::size_t frame_tiles);

// The means of the tiles that show a pixel, in tile order: what the group colors stand for.
std::vector<color6> list_shown_means(std::span<const color6> tile_means,
                                     std::span<const tile_mask> tile_masks);

} // namespace vardel
