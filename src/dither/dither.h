// The error-diffusion ditherer.
#pragma once

#include "common/common.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vardel {

// A color corrected by the error carried in: levels may leave 0..63 (they stay in -8..70).
struct adjusted_color {
    std::int32_t blue = 0;
    std::int32_t green = 0;
    std::int32_t red = 0;
};

// The ditherer's weighted distance between an adjusted color and a palette color.
std::int32_t dither_distance(adjusted_color a, color6 p);

// Eight candidate slots side by side, for searching them all at once.
struct slot_block {
    std::array<std::int16_t, 8> blue{}, green{}, red{};
    std::array<std::uint16_t, 8> unused{}; // all ones past the last candidate
};

// One palette (6-bit levels) made ready for many searches. pal_size 0 makes slots 1..15 the
// candidates (slot 0 is transparent), any other pal_size slots 0..pal_size - 1. A large palette
// keeps the slot it found for each adjusted color: 79^3 bytes, worth it only for many searches.
struct slot_search {
    int first_slot = 0;
    int candidates = 0;
    std::vector<slot_block> blocks;
    std::unique_ptr<std::uint8_t[]> found; // by adjusted color; valid where `known` says so
    std::vector<std::uint64_t> known;      // one bit per adjusted color
};

// `searches` is about how many pixels the palette will serve.
slot_search prepare_slot_search(std::span<const color6> pal, int pal_size, std::size_t searches);

// The candidate slot nearest to `a`, the lowest slot on a tie.
int find_slot(slot_search& search, adjusted_color a);

// Dithers the tiles_x x tiles_y tiles row by row across tile borders, with Floyd-Steinberg
// weights 7, 3, 5 and 1 on error accumulators that wrap modulo 256. Returns the slot of every
// pixel in its tile's palette.
std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups, int pal_size);

} // namespace vardel
