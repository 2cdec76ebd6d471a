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

// The same, with every pixel of a PNG picture kept (read_bitmap keeps its whole tiles only) and
// no cropping notice: the picture as other tools read it.
[[nodiscard]] int read_whole_bitmap_bytes(std::span<const std::uint8_t> file, bitmap& result,
                                          std::ostream& messages);

// An 8-bit color of a file's color table.
struct color8 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const color8&, const color8&) = default;
};

// A color as the GBA stores it: red in bits 0-4, green in 5-9, blue in 10-14, each level's low 3
// bits dropped.
constexpr std::uint16_t gba_color_of(color8 c) {
    return static_cast<std::uint16_t>((c.red >> 3) | (c.green >> 3) << 5 | (c.blue >> 3) << 10);
}

// A picture that keeps its color table: each pixel's index into it.
struct indexed_bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bit_count = 8;                 // bits of an index in the file: 1, 2, 4 or 8
    std::vector<std::uint8_t> indices; // a byte a pixel, rows from the top
    std::vector<color8> palette;       // the file's color table, at most 256 entries
    bool has_transparency = false;     // a PNG with a tRNS chunk
    bool gray = false;                 // a gray PNG: the table holds its levels
};

// A picture file as it is stored: indexed (a palette PNG, a gray PNG of up to 8 bits without
// a tRNS chunk, a BMP of 1, 2, 4 or 8 bits, run-length coded or not), or in colors (a 24- or 32-bit
// bitmap as read_whole_bitmap_bytes reads it).
struct picture_file {
    bool indexed = false;
    indexed_bitmap indexed_picture;
    bitmap color_picture;
};

// Reads `in_file` as it is stored. Messages and result as for read_bitmap.
[[nodiscard]] int read_picture_file(const std::string& in_file, picture_file& result,
                                    std::ostream& messages);

// read_whole_bitmap_bytes of the file `in_file`.
[[nodiscard]] int read_whole_bitmap(const std::string& in_file, bitmap& result,
                                    std::ostream& messages);

// The part of a picture `width` x `height` pixels from (x, y), counted from its top-left corner;
// the part lies inside the picture.
bitmap crop_bitmap(const bitmap& image, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height);
indexed_bitmap crop_indexed(const indexed_bitmap& image, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height);

// True when `start` begins with the 8-byte PNG signature.
bool has_png_signature(std::span<const std::uint8_t> start);

// The 8-bit indexed bitmap of a run: all palettes in one color table, every pixel byte its tile's
// group base plus its slot. Palettes are numbered from layers.first_palette: group g's base is
// (first_palette + g) * pal_slots, and the table entries below the first palette are black.
std::vector<std::uint8_t> encode_bitmap(const converted_tiles& picture, std::int32_t tiles_x,
                                        std::int32_t tiles_y, int pal_slots,
                                        const layer_settings& layers = {});

// An 8-bit indexed bitmap of tiles_x by tiles_y tiles: each pixel's entry in `table`, colors as
// 0xRRGGBB (entries past its end black).
std::vector<std::uint8_t> encode_indexed_bitmap(std::span<const tile_indices> entries,
                                                std::int32_t tiles_x, std::int32_t tiles_y,
                                                std::span<const std::uint32_t> table);

// A 24-bit bitmap of the same, for more colors than one table holds: tile t's entry e has the
// color table[tile_bases[t] + e].
std::vector<std::uint8_t> encode_color_bitmap(std::span<const tile_indices> entries,
                                              std::int32_t tiles_x, std::int32_t tiles_y,
                                              std::span<const std::uint32_t> tile_bases,
                                              std::span<const std::uint32_t> table);

} // namespace vardel
