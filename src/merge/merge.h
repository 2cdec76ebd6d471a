// A tile budget: the most alike tiles of a dithered picture merged until no more distinct tiles
// remain than the map can address.
#pragma once

#include "common/common.h"
#include "dither/dither.h"
#include "tiles/tiles.h"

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

// How many distinct tiles a picture may keep (0: any number), and which may share one.
struct tile_budget {
    std::size_t max_tiles = 0;
    tile_sharing sharing{};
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
converted_tiles merge_alike_tiles(const tiled_picture& picture, const converted_tiles& shown,
                                  palette_layout layout, dithering how, tile_budget budget);

} // namespace vardel
