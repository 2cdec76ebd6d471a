// The bitmap reader: 8-bit palettised and 24-bit pictures, uncompressed, either row order.
#include "bitmap/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

namespace vardel {
namespace {

void read_file_header(std::span<const std::uint8_t> file, std::size_t& pos, BITMAPFILEHEADER& h) {
    h.bfType = static_cast<std::uint16_t>(read_le(file, pos, 2));
    h.bfSize = read_le(file, pos, 4);
    h.bfReserved1 = static_cast<std::uint16_t>(read_le(file, pos, 2));
    h.bfReserved2 = static_cast<std::uint16_t>(read_le(file, pos, 2));
    h.bfOffBits = read_le(file, pos, 4);
}

void read_info_header(std::span<const std::uint8_t> file, std::size_t& pos, BITMAPINFOHEADER& h) {
    h.biSize = read_le(file, pos, 4);
    h.biWidth = static_cast<std::int32_t>(read_le(file, pos, 4));
    h.biHeight = static_cast<std::int32_t>(read_le(file, pos, 4));
    h.biPlanes = static_cast<std::uint16_t>(read_le(file, pos, 2));
    h.biBitCount = static_cast<std::uint16_t>(read_le(file, pos, 2));
    h.biCompression = read_le(file, pos, 4);
    h.biSizeImage = read_le(file, pos, 4);
    h.biXPelsPerMeter = static_cast<std::int32_t>(read_le(file, pos, 4));
    h.biYPelsPerMeter = static_cast<std::int32_t>(read_le(file, pos, 4));
    h.biClrUsed = read_le(file, pos, 4);
    h.biClrImportant = read_le(file, pos, 4);
}

// Where the parts of the file lie, all in 64 bits so that no header value can overflow them.
struct bitmap_layout {
    std::uint64_t table_entries = 0; // as declared; only the first 256 are used
    std::uint64_t table_start = 0;
    std::uint64_t pixel_start = 0;
    std::uint64_t row_stride = 0;
    std::uint64_t row_bytes = 0; // the pixels of one row, without its fill
    std::uint64_t height = 0;    // rows, whatever their order
    std::uint64_t end = 0;       // the last row may lack its fill bytes
};

bitmap_layout layout_for(const BITMAPFILEHEADER& fh, const BITMAPINFOHEADER& ih) {
    bitmap_layout l;
    l.table_entries = ih.biClrUsed != 0 ? ih.biClrUsed : (ih.biBitCount == 8 ? 256 : 0);
    l.table_start = file_header_size + std::uint64_t{ih.biSize};
    const std::uint64_t table_end = l.table_start + 4 * l.table_entries;
    // An offset into the headers or the table is wrong; the rows then follow the table.
    l.pixel_start = std::max<std::uint64_t>(fh.bfOffBits, table_end);
    l.row_stride = row_stride_for(ih.biWidth, ih.biBitCount);
    l.row_bytes = static_cast<std::uint64_t>(ih.biWidth) * (ih.biBitCount / 8);
    l.height = static_cast<std::uint64_t>(std::abs(std::int64_t{ih.biHeight}));
    l.end = l.pixel_start + l.row_stride * (l.height - 1) + l.row_bytes;
    return l;
}

// The first failure that the headers show, or null when the picture can be read.
const char* header_fault(const BITMAPINFOHEADER& ih) {
    if (ih.biBitCount != 8 && ih.biBitCount != 24) return "\nNot an 8 or 24-bit BMP";
    if (ih.biSize < info_header_size) return "\nUnsupported bitmap header";
    if (ih.biPlanes != 1) return "\nBad number of bitmap planes";
    if (ih.biCompression != 0) return "\nCompressed bitmaps are not supported";
    if (ih.biWidth < 1 || ih.biHeight == 0) return "\nBad bitmap dimensions";
    return nullptr;
}

std::uint64_t pixel_count(const BITMAPINFOHEADER& ih) {
    return static_cast<std::uint64_t>(ih.biWidth) *
           static_cast<std::uint64_t>(std::abs(std::int64_t{ih.biHeight}));
}

void copy_color_table(std::span<const std::uint8_t> file, const bitmap_layout& l, bitmap& out) {
    out.color_table.assign(color_table_size, 0); // entries the file does not give are black
    const std::uint64_t used = std::min<std::uint64_t>(l.table_entries, color_table_entries);
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(l.table_start), 4 * used,
                out.color_table.begin());
}

// Turns the file's own bytes into the pixel rows, bottom-up whichever order the file holds them
// in, so that the picture is never held twice. Each row moves down to its place before any row
// above it, so no row is overwritten before it has moved; a last row cut short of its fill bytes
// gets zeros.
void take_pixel_rows(std::vector<std::uint8_t>& file, const bitmap_layout& l, bool top_down,
                     bitmap& out) {
    const auto stride = static_cast<std::size_t>(l.row_stride);
    const auto rows = static_cast<std::size_t>(l.height);
    std::uint8_t* const bytes = file.data();
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t from = static_cast<std::size_t>(l.pixel_start) + r * stride;
        const std::size_t length = std::min(stride, file.size() - from);
        std::memmove(bytes + r * stride, bytes + from, length);
        std::fill(bytes + r * stride + length, bytes + (r + 1) * stride, std::uint8_t{0});
    }
    file.resize(stride * rows); // never larger: the headers come before the rows
    if (top_down)
        for (std::size_t r = 0; r < rows / 2; ++r)
            std::swap_ranges(bytes + r * stride, bytes + (r + 1) * stride,
                             bytes + (rows - 1 - r) * stride);
    out.pixels = std::move(file);
}

// How many bytes of a file the reader can use, from its first bytes: more is never read.
std::uint64_t useful_file_size(std::span<const std::uint8_t> start) {
    std::size_t pos = 0;
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    read_file_header(start, pos, fh);
    read_info_header(start, pos, ih);
    if (fh.bfType != bitmap_signature || header_fault(ih) != nullptr ||
        pixel_count(ih) > max_picture_pixels)
        return start.size();
    return layout_for(fh, ih).end;
}

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Appends bytes from `file` to `buffer` until it holds `limit` bytes or the file ends.
void read_up_to(std::FILE* file, std::vector<std::uint8_t>& buffer, std::uint64_t limit) {
    constexpr std::size_t chunk = std::size_t{1} << 20;
    while (buffer.size() < limit) {
        const std::size_t old_size = buffer.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, limit - old_size));
        buffer.resize(old_size + want);
        const std::size_t got = std::fread(buffer.data() + old_size, 1, want, file);
        buffer.resize(old_size + got);
        if (got < want) break;
    }
}

// Reads a bitmap from the whole file in memory, whose bytes become the pixel array.
int read_bitmap_buffer(std::vector<std::uint8_t>&& file, bitmap& result, std::ostream& messages) {
    std::size_t pos = 0;
    bitmap image;
    read_file_header(file, pos, image.file_header);
    if (image.file_header.bfType != bitmap_signature) {
        messages << "\nNot a bitmap";
        return 1;
    }
    BITMAPINFOHEADER& ih = image.info_header;
    read_info_header(file, pos, ih);
    if (const char* fault = header_fault(ih)) {
        messages << fault;
        return 1;
    }
    if (ih.biWidth % tile_size != 0 || ih.biHeight % tile_size != 0)
        messages << "\nDimensions cropped to multiples of 8";
    if (pixel_count(ih) > max_picture_pixels) {
        messages << "\nOut of memory";
        return 1;
    }
    const bitmap_layout layout = layout_for(image.file_header, ih);
    if (file.size() < layout.end) {
        messages << "\nFile is truncated";
        return 1;
    }
    try {
        if (ih.biBitCount == 8) copy_color_table(file, layout, image);
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    take_pixel_rows(file, layout, ih.biHeight < 0, image);
    ih.biHeight = static_cast<std::int32_t>(layout.height);
    result = std::move(image);
    return 0;
}

} // namespace

int read_bitmap_bytes(std::span<const std::uint8_t> file, bitmap& result, std::ostream& messages) {
    std::vector<std::uint8_t> copy;
    try {
        copy.assign(file.begin(), file.end());
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    return read_bitmap_buffer(std::move(copy), result, messages);
}

int read_bitmap(const std::string& in_file, bitmap& result, std::ostream& messages) {
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(in_file.c_str(), "rb"));
    if (!file) {
        messages << "\nFile not found";
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    try {
        read_up_to(file.get(), bytes, file_header_size + info_header_size);
        const std::uint64_t useful = useful_file_size(bytes);
        std::error_code error;
        const std::uint64_t on_disk = std::filesystem::file_size(in_file, error);
        if (!error) bytes.reserve(static_cast<std::size_t>(std::min(useful, on_disk)));
        read_up_to(file.get(), bytes, useful);
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    return read_bitmap_buffer(std::move(bytes), result, messages);
}

} // namespace vardel
