// Helpers of the console encoders: tile rows as bit planes, and packed colors.
#pragma once

#include "common/common.h"

#include <cstdint>
#include <vector>

namespace vardel {

// Bit `plane` of the slots of one tile row, the left pixel in bit 7, as planar consoles store it.
std::uint8_t take_bit_plane(const tile_indices& tile, int row, int plane);

// A color's three levels cut to `bits`, packed with blue, green and red at the given shifts.
std::uint16_t pack_color(const color6& color, int bits, int blue_shift, int green_shift,
                         int red_shift);

} // namespace vardel
