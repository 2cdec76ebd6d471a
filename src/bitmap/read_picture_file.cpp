// A picture file as it is stored: indexed pictures keep their indices and color table, others
// come as the 24- or 32-bit bitmap of every pixel.
#include "bitmap/bitmap.h"
#include "bitmap/png.h"
#include "common/little_endian.h"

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
    return header_size >= info_header_size && (bit_count == 1 || bit_count == 4 || bit_count == 8);
}

// The rows of a BMP of 1, 4 or 8 bits: `stride` bytes each from `rows` on, bottom-up unless
// `top_down`; each index is the high bits of its byte first.
void unpack_bmp_rows(std::span<const std::uint8_t> rows, std::size_t stride, int bit_count,
                     bool top_down, indexed_bitmap& picture) {
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    const int per_byte = 8 / bit_count;
    const unsigned mask = (1u << bit_count) - 1;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows.data() + (top_down ? y : height - 1 - y) * stride;
        std::uint8_t* out = picture.indices.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const int shift = (per_byte - 1 - static_cast<int>(x) % per_byte) * bit_count;
            out[x] = static_cast<std::uint8_t>(
                (row[x / static_cast<std::size_t>(per_byte)] >> shift) & mask);
        }
    }
}

// A BMP of 1, 4 or 8 bits, uncompressed. Returns 0, or 1 after printing the failure.
int read_indexed_bmp(std::span<const std::uint8_t> file, indexed_bitmap& result,
                     std::ostream& messages) {
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    std::size_t pos = 0;
    fh.bfType = static_cast<std::uint16_t>(read_le(file, pos, 2));
    pos = 10;
    fh.bfOffBits = read_le(file, pos, 4);
    ih.biSize = read_le(file, pos, 4);
    ih.biWidth = static_cast<std::int32_t>(read_le(file, pos, 4));
    ih.biHeight = static_cast<std::int32_t>(read_le(file, pos, 4));
    ih.biPlanes = static_cast<std::uint16_t>(read_le(file, pos, 2));
    ih.biBitCount = static_cast<std::uint16_t>(read_le(file, pos, 2));
    ih.biCompression = read_le(file, pos, 4);
    pos += 12; // image size and resolution
    ih.biClrUsed = read_le(file, pos, 4);
    if (ih.biPlanes != 1) {
        messages << "\nBad number of bitmap planes";
        return 1;
    }
    if (ih.biCompression != 0) {
        messages << "\nCompressed bitmaps are not supported";
        return 1;
    }
    if (ih.biWidth < 1 || ih.biHeight == 0 || ih.biHeight == INT32_MIN) {
        messages << "\nBad bitmap dimensions";
        return 1;
    }
    const auto width = static_cast<std::uint64_t>(ih.biWidth);
    const auto height = static_cast<std::uint64_t>(std::abs(std::int64_t{ih.biHeight}));
    if (width * height > max_picture_pixels) {
        messages << "\nOut of memory";
        return 1;
    }
    const std::uint64_t table_start = file_header_size + std::uint64_t{ih.biSize};
    const std::uint64_t entries = std::min<std::uint64_t>(
        ih.biClrUsed != 0 ? ih.biClrUsed : std::uint64_t{1} << ih.biBitCount, color_table_entries);
    const std::uint64_t stride = (width * ih.biBitCount + 31) / 32 * 4;
    const std::uint64_t rows_start =
        std::max<std::uint64_t>(fh.bfOffBits, table_start + 4 * entries);
    if (file.size() < rows_start + stride * (height - 1) + (width * ih.biBitCount + 7) / 8) {
        messages << "\nFile is truncated";
        return 1;
    }
    indexed_bitmap picture;
    picture.width = ih.biWidth;
    picture.height = static_cast<std::int32_t>(height);
    picture.bit_count = ih.biBitCount;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::size_t at = static_cast<std::size_t>(table_start + 4 * i);
        picture.palette.push_back({file[at + 2], file[at + 1], file[at]}); // blue, green, red, 0
    }
    try {
        picture.indices.assign(static_cast<std::size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    unpack_bmp_rows(file.subspan(static_cast<std::size_t>(rows_start)),
                    static_cast<std::size_t>(stride), ih.biBitCount, ih.biHeight < 0, picture);
    result = std::move(picture);
    return 0;
}

} // namespace

int read_picture_file(const std::string& in_file, picture_file& result, std::ostream& messages) {
    std::vector<std::uint8_t> file;
    try {
        if (!read_all(in_file, file)) {
            messages << "\nFile not found";
            return 1;
        }
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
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
    try {
        if (!read_all(in_file, file)) {
            messages << "\nFile not found";
            return 1;
        }
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    return read_whole_bitmap_bytes(file, result, messages);
}

} // namespace vardel
