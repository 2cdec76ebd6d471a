// 16- and 32-bit bitmap pixels: where each channel lies in a pixel, and their unpacking to 8-bit
// levels. Private to the bitmap reader.
#pragma once

#include <cstdint>
#include <span>

namespace vardel {

// Compression values of 16- and 32-bit files beside BI_RGB (0).
inline constexpr std::uint32_t bi_bitfields = 3;      // red, green, blue masks (and alpha in V3+)
inline constexpr std::uint32_t bi_alphabitfields = 6; // red, green, blue and alpha masks

// The bits of each channel in a little-endian 32-bit pixel; 0: the file has no such channel.
struct channel_masks {
    std::uint32_t red = 0x00FF0000;
    std::uint32_t green = 0x0000FF00;
    std::uint32_t blue = 0x000000FF;
    std::uint32_t alpha = 0xFF000000; // BI_RGB: the fourth byte
};

// BI_RGB 16-bit pixels: five bits each for red, green and blue, the top bit unused.
inline constexpr channel_masks rgb555_masks{0x7C00, 0x03E0, 0x001F, 0};

// True when every mask is one run of set bits (or none at all).
bool masks_are_contiguous(const channel_masks& masks);

// Rewrites each 4-byte pixel in place as blue, green, red, alpha with 8-bit levels, each channel
// scaled from its own width to 0..255 (rounded). A picture without an alpha mask is opaque
// (alpha 255), and so is a BI_RGB one whose fourth bytes are all 0: they are the reserved byte
// of the format that most writers leave at 0.
void unpack_bit_fields(std::span<std::uint8_t> pixels, const channel_masks& masks,
                       bool fourth_byte_may_be_reserved);

} // namespace vardel
