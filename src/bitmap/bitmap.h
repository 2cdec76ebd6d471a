// Windows bitmap files: the reader (which also takes PNG pictures) and the 8-bit writer.
#pragma once

#include "common/common.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace vardel {

struct BITMAPFILEHEADER {
    std::uint16_t bfType = 0; // "BM"
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0; // where the pixel rows start
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0; // 40, or more for the V4 and V5 headers
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; // negative: rows stored top-down
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

inline constexpr std::uint16_t bitmap_signature = 0x4D42; // the bytes 'B', 'M'
inline constexpr int file_header_size = 14;
inline constexpr int info_header_size = 40;
inline constexpr int color_table_size = 4 * color_table_entries; // RGBQUAD: blue, green, red, 0

// Pictures above this many pixels are refused as "Out of memory": far beyond any GBA map
// (16384 x 16384), and it keeps every size product of the run well inside 32 bits per channel.
inline constexpr std::uint64_t max_picture_pixels = std::uint64_t{1} << 28;

// A picture as the reader hands it over: 8, 24 or 32 bits a pixel, uncompressed (biCompression
// 0), whatever the file stored. The rows are always bottom-up: biHeight is positive, and row r
// from the bottom begins at byte r * row_stride. Palettised pictures of fewer bits, and
// run-length ones, come as 8-bit pictures of the same indices, biClrUsed counting their entries
// (0: 256); 16-bit ones as 32-bit pictures. A picture with alpha has 32 bits per pixel: blue,
// green, red and alpha, 8-bit levels each; below 128 the pixel is transparent.
struct bitmap {
    BITMAPFILEHEADER file_header;
    BITMAPINFOHEADER info_header;
    std::vector<std::uint8_t> pixels;      // row_stride * biHeight bytes
    std::vector<std::uint8_t> color_table; // 1024 bytes for 8-bit pictures, else empty
};

// Bytes per stored row: the row's bits rounded up to a multiple of 32.
constexpr std::uint64_t row_stride_for(std::int64_t width, int bit_count) {
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_count) + 31) / 32 *
           4;
}

// Reads the picture file `in_file`, a BMP or a PNG file told apart by their first bytes.
// Prints its messages on `messages`: the cropping warning, and on failure one message, after
// which it returns 1 and `result` is unchanged.
[[nodiscard]] int read_bitmap(const std::string& in_file, bitmap& result, std::ostream& messages);

// The same, from bytes in memory (for callers that already hold the file).
[[nodiscard]] int read_bitmap_bytes(std::span<const std::uint8_t> file, bitmap& result,
                                    std::ostream& messages);

// True when `start` begins with the 8-byte PNG signature.
bool has_png_signature(std::span<const std::uint8_t> start);

// The 8-bit indexed bitmap of a run: all palettes in one color table, every pixel byte its tile's
// group base plus its slot. Palettes are numbered from layers.first_palette: group g's base is
// (first_palette + g) * pal_slots, and the table entries below the first palette are black.
std::vector<std::uint8_t> encode_bitmap(const converted_tiles& picture, std::int32_t tiles_x,
                                        std::int32_t tiles_y, int pal_slots,
                                        const layer_settings& layers = {});

} // namespace vardel
