// Windows bitmap files: the reader (which also takes PNG pictures), the 8-bit writer, the
// little-endian field helpers and the all-or-nothing file output that every writer uses.
#pragma once

#include "common/common.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// A picture as the reader hands it over. The rows are always bottom-up, whatever the file
// stored: biHeight is positive, and row r from the bottom begins at byte r * row_stride. A
// picture with alpha has 32 bits per pixel (biBitCount 32, biCompression 0): blue, green, red
// and alpha, 8-bit levels each; below 128 the pixel is transparent.
struct bitmap {
    BITMAPFILEHEADER file_header;
    BITMAPINFOHEADER info_header;
    std::vector<std::uint8_t> pixels;      // row_stride * biHeight bytes
    std::vector<std::uint8_t> color_table; // 1024 bytes for 8-bit pictures, else empty
};

// Bytes per stored row: whole pixels rounded up to a multiple of 4.
constexpr std::uint64_t row_stride_for(std::int64_t width, int bit_count) {
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_count / 8) + 3) &
           ~std::uint64_t{3};
}

// Reads `count` (1..4) bytes at `pos` as a little-endian value and advances `pos`. Bytes past
// the end read as 0, so a header cut short yields zeros.
std::uint32_t read_le(std::span<const std::uint8_t> bytes, std::size_t& pos, int count);

// Appends the `count` low bytes of `value`, least significant first.
void write_le(std::vector<std::uint8_t>& out, std::uint32_t value, int count);

// Reads the picture file `in_file`, a BMP or a PNG file told apart by their first bytes.
// Prints its messages on `messages`: the cropping warning, and on failure one message, after
// which it returns 1 and `result` is unchanged.
[[nodiscard]] int read_bitmap(const std::string& in_file, bitmap& result, std::ostream& messages);

// The same, from bytes in memory (for callers that already hold the file).
[[nodiscard]] int read_bitmap_bytes(std::span<const std::uint8_t> file, bitmap& result,
                                    std::ostream& messages);

// True when `start` begins with the 8-byte PNG signature.
bool has_png_signature(std::span<const std::uint8_t> start);

// Reads a PNG file as the 24-bit bitmap of the same picture cut to its whole tiles (the columns
// and rows left over take part in nothing, so they are not kept), whatever its color type and
// depth, or as the 32-bit one when it has alpha (an alpha channel or a tRNS chunk). A picture
// without a whole tile is not decoded: its bitmap has no pixels. The file's first bytes are
// `start`, the rest (if any) is read from `rest`. Messages and result as for read_bitmap.
[[nodiscard]] int read_png(std::span<const std::uint8_t> start, std::FILE* rest, bitmap& result,
                           std::ostream& messages);

// The 8-bit indexed bitmap of a run: all palettes in one color table, every pixel byte its tile's
// group base plus its slot. Palettes are numbered from layers.first_palette: group g's base is
// (first_palette + g) * pal_slots, and the table entries below the first palette are black.
std::vector<std::uint8_t> encode_bitmap(std::span<const tile_indices> index_tiles,
                                        std::int32_t tiles_x, std::int32_t tiles_y,
                                        std::span<const palette> palette_set, int pal_slots,
                                        std::span<const std::uint8_t> tile_groups,
                                        const layer_settings& layers = {});

// One file to write and its complete contents.
struct output_file {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

struct save_status {
    bool ok = true;
    std::string failed_path; // the file that could not be written
};

// Writes each file to a temporary file beside its target and renames them over their targets
// only when all are complete and flushed; on failure every target keeps its old contents and no
// temporary file is left. A target that is a link is replaced at the regular file it leads to;
// one that is not a regular file (a folder, a device, a FIFO, a socket, a link that leads
// nowhere) is refused. The renames of one call happen with the targets' folders locked, so that
// calls in other processes on the same targets replace them one whole set after the other;
// temporaries for the same targets that a killed process left are removed then.
[[nodiscard]] save_status save_files(std::span<const output_file> files);

// For a program that is about to end by a signal: removes the temporary files of every
// save_files in progress and keeps them from replacing anything after it (they wait for the
// end). A save that is between its renames finishes them first, so the targets stay one set.
void abandon_saving();

// Writes `out_file` + ".bmp" as encode_bitmap makes it.
[[nodiscard]] save_status write_bitmap(const std::string& out_file,
                                       std::span<const tile_indices> index_tiles,
                                       std::int32_t tiles_x, std::int32_t tiles_y,
                                       std::span<const palette> palette_set, int pal_slots,
                                       std::span<const std::uint8_t> tile_groups);

} // namespace vardel
