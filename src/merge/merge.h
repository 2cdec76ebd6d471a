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
// allows), merges the most alike tiles until no more than `max_tiles` kept tiles remain,
// whatever the picture: tiles of any groups, and tiles whose transparent pixels lie in different
// places, each merge one that adds the least squared error to the tiles' mean colors and
// opacities over 2x2 pixels (a pixel shown where it was transparent costing more than any color
// can), mirrorings tried where `sharing` allows them. Every tile is then shown by the kept tile
// of its merged set, mirrored as it fits best. The kept tile of several tiles is their mean,
// pixel by pixel, over the tiles opaque there, transparent only where all of them are,
// dithered as `how` says on its own in the palette of one of its tiles' groups (the one that
// shows the mean best), and every tile of the set moves to that group; a tile merged with none
// keeps its slots and group. Palettes stay as they are. The result depends on nothing but the
// arguments.
converted_tiles merge_alike_tiles(const tiled_picture& picture, converted_tiles shown,
                                  palette_layout layout, dithering how, tile_budget budget);

} // namespace vardel
