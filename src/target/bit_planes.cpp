// Bit planes and words shared by the console encoders.
#include "target/bit_planes.h"
#include "target/target.h"

namespace vardel {

// The shift binds before the mask, so each pixel gives one bit. A row of slots 1, 0, 0, 0, 0, 0,
// 0, 3 gives 0x81 for plane 0 and 0x01 for plane 1.
std::uint8_t take_bit_plane(const tile_indices& tile, int row, int plane) {
    unsigned byte = 0;
    for (int x = 0; x < tile_size; ++x)
        byte |= (tile[static_cast<std::size_t>(row * tile_size + x)] >> plane & 1u) << (7 - x);
    return static_cast<std::uint8_t>(byte);
}

std::uint16_t pack_color(const color6& color, int bits, int blue_shift, int green_shift,
                         int red_shift) {
    // The shifts must keep the three fields apart, as they are joined with OR.
    return static_cast<std::uint16_t>(cut_level(color.blue, bits) << blue_shift |
                                      cut_level(color.green, bits) << green_shift |
                                      cut_level(color.red, bits) << red_shift);
}

} // namespace vardel
