// The conversion: pictures cut into tiles become groups, palettes and the slot of every pixel.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"
#include "dither/dither.h"
#include "merge/merge.h"
#include "palette_file/palette_file.h"
#include "sprites/sprites.h"
#include "tiles/tiles.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vardel {

// How a picture is converted, beyond its palettes.
struct conversion_choices {
    bool refine = false; // improve the groups and palettes before dithering
    dither_method dither = dither_method::diffusion;
    tile_budget budget{}; // the most alike tiles merged to this many distinct ones
};

// The palettes of a run: how many, their layout, and the imposed ones.
struct palette_choice {
    std::int32_t pal_cnt = 0;
    palette_layout layout;
    palette_file imposed; // palettes kept as they are; none: built from the pictures
};

// A converted picture of tiles_x by tiles_y tiles, ready for the writers.
struct converted_picture {
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    converted_tiles tiles;
    // A sheet of sprites: its frames were converted stacked (stack_frames), as the tiles above.
    std::optional<frame_sheet> frames{};
};

// Every stage from the tiles to the dithered slots, for one or more pictures with one set of
// palettes: group the tiles of all of them, build the palettes (or take the imposed ones),
// dither each picture, and merge tiles to a budget. With `refine`, pictures whose tiles' colors
// fit the palettes are shown exactly; any others have their groups and palettes refined for
// the chosen dithering (the tile assignment alone for imposed palettes), a refinement kept
// only if it shows the pictures with less error than the unrefined result. With a tile budget,
// the most alike tiles of each picture are merged last. `choices` has one entry per picture:
// each picture's tile budget, and the first one's refinement and dithering for all. Every
// picture's tiles are released as soon as they have been taken in.
std::vector<converted_picture> convert_pictures(std::vector<cut_picture>&& pictures,
                                                const palette_choice& palettes,
                                                std::span<const conversion_choices> choices);

// convert_pictures for one picture with built palettes, cut from `image` without a color key.
converted_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                  const conversion_choices& choices = {});

} // namespace vardel
