// Indexed pictures kept as drawn: each pixel's index names its palette (the bank) and its slot,
// and a tile (or an object) whose pixels mix banks is given one, each pixel from another bank
// taking the slot of its color there, or else the nearest color's.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// What settling the banks did: the tiles (objects) whose pixels mixed banks, and of their
// pixels those that no slot of the bank given shows exactly.
struct bank_counts {
    std::size_t mixed = 0;
    std::size_t nearest_pixels = 0;
};

// How a color table is split: banks of `bank_size` entries, the first `banks` of them usable;
// with `clear_slot0` slot 0 of every bank is transparent, neither shown nor counted.
struct bank_split {
    int bank_size = 16;
    int banks = 16;
    bool clear_slot0 = true;
};

// Gives the pixels of one object (indices into `colors`, 15-bit GBA colors) one bank: the
// usable one that shows most of them exactly, of those the one that most are drawn in, then the
// lowest. A pixel of another bank (or past the usable ones) takes the slot of its color in that
// bank (its own slot when that shows it), else the nearest color's. Returns the bank.
int settle_bank(std::span<std::uint8_t> pixels, std::span<const std::uint16_t> colors,
                const bank_split& split, bank_counts& counts);

// A picture's tiles as converted tiles that keep its indices: tiles_x by tiles_y tiles from the
// top-left, each settled into one of pal_cnt palettes of layout.slots entries (its group), every
// pixel's slot its index within that palette; the palettes are the picture's color table,
// palette g from entry g * layout.slots on. With layout.first_color 1 slot 0 is transparent.
converted_tiles keep_picture_indices(const indexed_bitmap& picture, std::int32_t tiles_x,
                                     std::int32_t tiles_y, int pal_cnt, palette_layout layout,
                                     bank_counts& counts);

} // namespace vardel
