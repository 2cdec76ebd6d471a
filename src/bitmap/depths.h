// Bitmap pixels of the depths below 8 bits, of 16 bits and of run-length streams, made the 8-bit
// indexed and 32-bit pictures that the rest of the program takes. Private to the bitmap reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vardel {

// Compression values of run-length pictures: BI_RLE8 of 8-bit ones, BI_RLE4 of 4-bit ones.
inline constexpr std::uint32_t bi_rle8 = 1;
inline constexpr std::uint32_t bi_rle4 = 2;

// A run-length stream must hold at least one byte for each this many pixels: its codes that skip
// would otherwise let a few bytes promise a picture of any size, allocated in full. A stream that
// draws every pixel holds a byte for each 128 at the most (a run of 255 in two bytes); a PNG file
// may ask for about as much memory per byte (deflate packs 1032 bytes into one).
inline constexpr std::uint64_t pixels_per_run_length_byte = 1024;

// The rows of a picture of 1, 2 or 4 bits a pixel, `stride` bytes apart with the leftmost pixel
// in the high bits of its byte, widened to a byte a pixel: rows of row_stride_for(width, 8) bytes
// in the same order, the indices kept.
std::vector<std::uint8_t> widen_indices(std::span<const std::uint8_t> rows, std::uint64_t stride,
                                        std::int32_t width, std::uint64_t height, int bits);

// The rows of a 16-bit picture, `stride` bytes apart, as little-endian 32-bit words whose low half
// is the pixel, for unpack_bit_fields: rows of 4 * width bytes in the same order.
std::vector<std::uint8_t> widen_16_bit_pixels(std::span<const std::uint8_t> rows,
                                              std::uint64_t stride, std::int32_t width,
                                              std::uint64_t height);

// Hands out the stream's next bytes into `out` and says how many; 0 when it has ended.
using read_more = std::function<std::size_t(std::span<std::uint8_t> out)>;

// Draws a BI_RLE8 (`bits` 8) or BI_RLE4 (`bits` 4) stream into `indices`: rows of
// row_stride_for(width, 8) bytes, bottom-up as the stream gives them, which must hold index 0
// where no code draws.
void decode_run_lengths(const read_more& read, int bits, std::int32_t width, std::uint64_t height,
                        std::span<std::uint8_t> indices);

} // namespace vardel
