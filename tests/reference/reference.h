// The stages that the program makes fast, kept as they were first written, for the tests to
// compare against and the benchmark to time beside them. Each takes the same arguments and
// gives the same result as the program's own function of that name.
#pragma once

#include "common/common.h"
#include "dither/slot_search.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel::reference {

// One tree search for every merge.
std::size_t reduce_colors(std::span<const color6> colors, std::span<color6> out, int bits = 6);

// Every group's pixels gathered into one list, then reduced as above.
std::vector<palette> build_group_palettes(std::span<const tile_pixels> tile_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_cnt,
                                          int pal_size);

// The candidate slot of `pal` nearest to `a`, every candidate compared, the lowest slot on a tie.
// The candidates are the slots from layout.first_color on: pal_size 0 searches slots 1..15
// (slot 0 is transparent), any other pal_size slots 0..pal_size - 1.
int find_nearest_slot(adjusted_color a, std::span<const color6> pal, palette_layout layout);

// The error-diffusion walk with the search above for every pixel. A transparent pixel takes slot
// 0, reads nothing and sends nothing; a share for a transparent pixel is dropped.
std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups,
                                       palette_layout layout,
                                       std::span<const tile_mask> tile_masks = {});

} // namespace vardel::reference
