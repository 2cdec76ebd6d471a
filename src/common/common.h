// Types and constants that every stage of the converter shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vardel {

// One color with 6-bit levels (0..63), in the byte order of bitmap files.
struct color6 {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    friend bool operator==(const color6&, const color6&) = default;
};
static_assert(sizeof(color6) == 3);

// One 8x8 tile: rows from the top of the tile, left to right within a row.
using tile_pixels = std::array<color6, 64>;
static_assert(sizeof(tile_pixels) == 192);

// The transparent pixels of one tile: bit i is set when pixel i (tile_pixels order) is.
using tile_mask = std::uint64_t;

// The palette slot of each pixel of one tile, in tile_pixels order.
using tile_indices = std::array<std::uint8_t, 64>;

// One palette: pal_slots colors, slot 0 first. A palette_set holds one per group, in group order.
using palette = std::vector<color6>;

inline constexpr int tile_size = 8;
inline constexpr int pixels_per_tile = tile_size * tile_size;

// Slot 0 of every palette in the 15 + 1 layout (pal_size 0): magenta, never chosen by the ditherer.
inline constexpr color6 transparent_color{63, 0, 63};

// Every palette of a run must fit into one 256-entry color table.
inline constexpr int color_table_entries = 256;

// Entries per palette in the outputs: the GBA's 16 when pal_size is 0.
constexpr int slots_for_pal_size(int pal_size) { return pal_size == 0 ? 16 : pal_size; }

// Colors reduced per palette: 15 when pal_size is 0, since slot 0 is transparent.
constexpr int colors_for_pal_size(int pal_size) { return pal_size == 0 ? 15 : pal_size; }

// The first slot that the reducer fills and the ditherer may choose.
constexpr int first_color_slot(int pal_size) { return pal_size == 0 ? 1 : 0; }

// The processor cores this process may run on that no other thread keeps busy at this moment,
// at least 1: how many threads can work at once. A build runs beside its compilers, and a
// thread more than the machine can give only waits for the others.
std::size_t count_usable_cores();

// Of `allowed` cores out of the machine's `online`, those left when `others_running` threads
// run somewhere on the machine, at least 1.
std::size_t cores_left_for(std::size_t allowed, std::size_t online, std::size_t others_running);

} // namespace vardel
