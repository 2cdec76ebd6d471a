// Refining the tile groups and their palettes (--refine): tiles move to the palette that serves
// them best and palette colors move to the mean of the pixels they serve, over and over.
#pragma once

#include "common/common.h"
#include "dither/dither.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Which palette each tile uses, and the palettes.
struct group_palettes {
    std::vector<std::uint8_t> tile_groups;
    std::vector<palette> palette_set;
};

// The levels that the refinement measures errors on: the 6-bit levels that the ditherer works
// on, or the 5-bit levels that the GBA shows. Neither wins on every picture.
enum class error_levels { six_bit, five_bit };

// Improves `start` for the squared error of every pixel to the nearest color of its tile's
// palette in at most `rounds` rounds and returns the best groups and palettes found, never worse
// than `start` by that error. Palette slots keep the layout of pal_size (slot 0 stays
// transparent when it is 0); every palette of `start` must have slots_for_pal_size(pal_size)
// slots and every tile a group below their number. The result depends on nothing but the
// arguments.
group_palettes refine_group_palettes(std::span<const tile_pixels> tile_set,
                                     const group_palettes& start, int pal_size, error_levels levels,
                                     int rounds);

// Groups and palettes with the tiles dithered through them and the error they show.
struct dithered_groups {
    group_palettes groups;
    std::vector<tile_indices> index_tiles;
    std::uint64_t error = 0;            // measure_dithered_error
    std::vector<tile_errors> passed_on; // kept for polishing, else empty
};

// Dithers the tiles through `groups` and measures the result; `keep_errors` keeps what every
// pixel passed on, which polishing starts from.
dithered_groups dither_groups(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                              std::int32_t tiles_y, group_palettes groups, int pal_size,
                              bool keep_errors = false);

// Improves `start` for the error of the dithered picture itself, in at most `max_sweeps` sweeps
// and fewer for large pictures: each sweep judges every tile dithered on its own with the
// error that came into it in the last walk, moves tiles to a neighbour's palette that shows them
// better so, moves palette colors a 5-bit step at a time where that shows their tiles better,
// and walks the picture again. Palettes of more than 16 slots are left as they are. Returns the
// best walk seen, never worse than `start`.
dithered_groups polish_dithered_groups(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, dithered_groups start, int pal_size,
                                       int max_sweeps);

// The squared error of dithered tiles against the picture, both cut to the GBA's 5-bit levels:
// the sum over every pixel and channel of (picture level / 2 - shown level / 2)^2.
std::uint64_t measure_dithered_error(std::span<const tile_pixels> tile_set,
                                     const group_palettes& groups,
                                     std::span<const tile_indices> index_tiles);

} // namespace vardel
