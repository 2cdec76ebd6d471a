// Exact palettes: when the tiles' colors, at the GBA's 5-bit levels, fit pal_cnt palettes, every
// pixel is shown by its own color.
#pragma once

#include "common/common.h"
#include "tiles/tiles.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vardel {

// A set of up to 256 colors, by their number in a list of colors: bit i of word i / 64.
using color_set = std::array<std::uint64_t, 4>;
inline constexpr int most_set_colors = 256;

// Puts every set into one of `bins` bins so that no bin holds more than `capacity` colors in
// all (sets in one bin share the colors they have in common). Returns the bin of every set, or
// nothing when no way was found. The sets are packed from the largest down, each into the bin
// that it adds the fewest colors to; sets that fit nowhere are forced into the bin they fit
// best, whose other sets are then taken out, those that free the most colors first, and packed
// again, within a fixed number of steps. Depends on nothing but the arguments.
std::optional<std::vector<std::uint16_t>> pack_color_sets(std::span<const color_set> sets, int bins,
                                                          int capacity);

// Packs the tiles' colors, as the GBA shows them (each level / 2), into pal_cnt palettes of
// `layout`. Each palette color is the 6-bit color that most pixels of that 5-bit color have, so
// the bitmap shows the picture as closely too. On a console of fewer color bits the colors are
// its own, each at its step's level (level_of_step). Where the layout keeps slot 0 it is
// transparent_color, given to the transparent pixels alone, which take no part otherwise;
// where it does not, the GBA shows palette 0's slot 0 for every pixel of slot 0, and
// other palettes give slot 0 to that color or to none where they can. Slots left over repeat the
// palette's last color, palettes left over hold zeros.
// The tiles of a frame share one palette. Nothing when a tile (a frame) has more colors than a
// palette, or no packing is found.
std::optional<converted_tiles> pack_exact_palettes(const tiled_picture& picture, int pal_cnt,
                                                   palette_layout layout);

} // namespace vardel
