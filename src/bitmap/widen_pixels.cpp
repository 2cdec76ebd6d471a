// Pixels of less than a byte, and 16-bit ones, spread out to the widths the program takes.
#include "bitmap/bitmap.h"
#include "bitmap/depths.h"

namespace vardel {

// Unpacks each row on its own, leftmost pixel from the highest bits of a byte, into one byte per
// pixel. `bits` must divide 8, since a pixel is read from a single byte.
std::vector<std::uint8_t> widen_indices(std::span<const std::uint8_t> rows, std::uint64_t stride,
                                        std::int32_t width, std::uint64_t height, int bits) {
    const std::uint64_t wide_stride = row_stride_for(width, 8);
    // Zero-filled, so any bytes of a row beyond `width` stay 0.
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(wide_stride * height));
    const auto b = static_cast<std::size_t>(bits);
    const unsigned last_bits = (1u << bits) - 1;
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint8_t* in = rows.data() + r * stride;
        std::uint8_t* out = wide.data() + r * wide_stride;
        for (std::size_t x = 0, bit = 0; x < static_cast<std::size_t>(width); ++x, bit += b) {
            // With 2 bits, pixel 5 starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, so bits 5 and 4
            // of that byte.
            const auto shift = static_cast<unsigned>(8 - b - bit % 8);
            out[x] = static_cast<std::uint8_t>((in[bit / 8] >> shift) & last_bits);
        }
    }
    return wide;
}

std::vector<std::uint8_t> widen_16_bit_pixels(std::span<const std::uint8_t> rows,
                                              std::uint64_t stride, std::int32_t width,
                                              std::uint64_t height) {
    // Four bytes a pixel make every row a multiple of 4, so the output rows need no padding.
    const std::uint64_t wide_stride = 4 * static_cast<std::uint64_t>(width);
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(wide_stride * height));
    for (std::uint64_t r = 0; r < height; ++r) {
        const std::uint8_t* in = rows.data() + r * stride;
        std::uint8_t* out = wide.data() + r * wide_stride;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            // The two source bytes keep their order; bytes 2 and 3 of the pixel stay 0 from the
            // vector's fill.
            out[4 * x] = in[2 * x];
            out[4 * x + 1] = in[2 * x + 1];
        }
    }
    return wide;
}

} // namespace vardel
