// A picture file as it is stored: indexed pictures keep their indices and color table, others
// come as the 24- or 32-bit bitmap of every pixel.
#include "bitmap/bitmap.h"
#include "bitmap/png.h"
#include "common/little_endian.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>

namespace vardel {
namespace {

constexpr std::size_t bit_count_offset = file_header_size + 14; // in the 40-byte info header

// The bytes of the file; false when it cannot be read.
bool read_all(const std::string& in_file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(in_file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Whether a bitmap file holds indices of up to 8 bits.
bool holds_bmp_indices(std::span<const std::uint8_t> file) {
    std::size_t pos = file_header_size;
    const std::uint32_t header_size = read_le(file, pos, 4);
    pos = bit_count_offset;
    const std::uint32_t bit_count = read_le(file, pos, 2);
    return header_size >= info_header_size &&
           (bit_count == 1 || bit_count == 2 || bit_count == 4 || bit_count == 8);
}

// A BMP of 8 bits or fewer as the bitmap reader reads it (any of those depths, run-length coded
// or not): its indices and the entries of its color table. Returns 0, or 1 after printing the
// failure.
int read_indexed_bmp(std::span<const std::uint8_t> file, indexed_bitmap& result,
                     std::ostream& messages) {
    std::size_t pos = bit_count_offset;
    const auto stored_bits = static_cast<int>(read_le(file, pos, 2));
    bitmap image;
    if (read_whole_bitmap_bytes(file, image, messages) != 0) return 1;
    // Now 8 bits a pixel, rows bottom-up, biClrUsed as an 8-bit file has it.
    const BITMAPINFOHEADER& ih = image.info_header;
    indexed_bitmap picture;
    picture.width = ih.biWidth;
    picture.height = ih.biHeight;
    picture.bit_count = stored_bits;
    const std::size_t entries = ih.biClrUsed != 0
                                    ? std::min<std::size_t>(ih.biClrUsed, color_table_entries)
                                    : std::size_t{color_table_entries};
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* c = &image.color_table[4 * i]; // blue, green, red, 0
        picture.palette.push_back({c[2], c[1], c[0]});
    }
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    const auto stride = static_cast<std::size_t>(row_stride_for(picture.width, 8));
    try {
        picture.indices.resize(width * height);
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * stride),
                    width, picture.indices.begin() + static_cast<std::ptrdiff_t>(y * width));
    result = std::move(picture);
    return 0;
}

// The bytes of `in_file`, or false after the reader's message.
bool read_whole_file(const std::string& in_file, std::vector<std::uint8_t>& file,
                     std::ostream& messages) {
    try {
        if (read_all(in_file, file)) return true;
        messages << "\nFile not found";
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
    }
    return false;
}

} // namespace

int read_picture_file(const std::string& in_file, picture_file& result, std::ostream& messages) {
    std::vector<std::uint8_t> file;
    if (!read_whole_file(in_file, file, messages)) return 1;
    picture_file picture;
    if (has_png_signature(file)) {
        if (read_indexed_png(file, nullptr, picture.indexed_picture, picture.indexed, messages) !=
            0)
            return 1;
    } else if (file.size() >= file_header_size + info_header_size && file[0] == 'B' &&
               file[1] == 'M' && holds_bmp_indices(file)) {
        if (read_indexed_bmp(file, picture.indexed_picture, messages) != 0) return 1;
        picture.indexed = true;
    }
    if (!picture.indexed && read_whole_bitmap_bytes(file, picture.color_picture, messages) != 0)
        return 1;
    result = std::move(picture);
    return 0;
}

int read_whole_bitmap(const std::string& in_file, bitmap& result, std::ostream& messages) {
    std::vector<std::uint8_t> file;
    if (!read_whole_file(in_file, file, messages)) return 1;
    return read_whole_bitmap_bytes(file, result, messages);
}

} // namespace vardel
