// A tile budget: the most alike tiles of a dithered picture merged until no more distinct tiles
// remain than the map can address.
#pragma once

#include "common/common.h"
#include "dither/dither.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Which tiles of the picture may show the same stored tile.
struct tile_sharing {
    bool flips = true;         // a map entry may mirror its tile (text backgrounds)
    bool across_groups = true; // a map entry names its palette (the 4-bit layout)
};

// The picture with its tiles merged: each tile's slots are those of its kept tile, mirrored as
// its map entry will show it.
struct merged_tiles {
    std::vector<palette> palette_set;
    std::vector<tile_indices> index_tiles;
};

// When more than `max_tiles` tiles differ (as -d stores them: equal, or mirrored where `sharing`
// allows), merges the most alike tiles of each group, each merge the one that adds the least
// squared error to the tiles' mean colors over 2x2 pixels, until `max_tiles` kept tiles remain;
// every tile is then shown by the kept tile of its merged set, mirrored as it fits best. The
// kept tile of several tiles is their mean, pixel by pixel, dithered as `how` says on its own; a
// tile merged with none keeps its slots. Palettes and groups stay as they are. Tiles merge only
// with tiles whose transparent pixels (`tile_masks`) lie where theirs do, unmirrored, so that
// every tile keeps them. The result depends on nothing but the arguments. If the groups alone
// hold more than `max_tiles` kept tiles (with more groups than that), more remain.
merged_tiles merge_alike_tiles(std::span<const tile_pixels> tile_set,
                               std::span<const std::uint8_t> tile_groups,
                               std::span<const palette> palette_set,
                               std::span<const tile_indices> index_tiles, palette_layout layout,
                               dithering how, std::size_t max_tiles, tile_sharing sharing,
                               std::span<const tile_mask> tile_masks = {});

} // namespace vardel
