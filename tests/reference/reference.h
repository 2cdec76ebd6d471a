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

// The slot of `pal` nearest to `a`, a color of 5-bit levels, by plain squared distance to each
// candidate's 5-bit levels, the lowest slot on a tie.
int find_nearest_gba_slot(adjusted_color a, std::span<const color6> pal, palette_layout layout);

// The 5-bit form of the walk, with the search above for every pixel: a quarter of each
// error passed on, corrections rounded to the nearest level, corrected levels within 0..31.
std::vector<tile_indices> diffuse_on_gba_levels(std::span<const tile_pixels> tile_set,
                                                std::int32_t tiles_x, std::int32_t tiles_y,
                                                std::span<const palette> palette_set,
                                                std::span<const std::uint8_t> tile_groups,
                                                palette_layout layout,
                                                std::span<const tile_mask> tile_masks = {});

// The mean SSIM of `shown` against `picture`, tiles_x tiles wide, both cut to 5-bit levels and
// scaled to 8 bits: 7x7 windows wholly inside the picture, K1 0.01, K2 0.03, sample covariance,
// data range 255, the mean of the three channels, as scikit-image's structural_similarity
// computes it by default; 1 when no window fits.
double measure_similarity(std::span<const tile_pixels> picture, std::span<const tile_pixels> shown,
                          int tiles_x);

} // namespace vardel::reference
