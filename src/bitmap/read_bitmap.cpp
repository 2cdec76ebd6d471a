// The bitmap reader: palettised pictures of 1, 2, 4 and 8 bits (4 and 8 also run-length encoded),
// 16-, 24- and 32-bit ones, uncompressed or with bit fields, either row order; PNG files are
// handed to the PNG reader.
#include "bitmap/bit_fields.h"
#include "bitmap/bitmap.h"
#include "bitmap/depths.h"
#include "bitmap/png.h"
#include "common/little_endian.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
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
    std::uint64_t table_start = 0;
    std::uint64_t table_bytes = 0; // the entries that are used: at most 256, 4 bytes each
    std::uint64_t pixel_start = 0;
    std::uint64_t row_stride = 0; // of the rows as stored, uncompressed
    std::uint64_t height = 0;     // rows, whatever their order
    std::uint64_t pixel_end = 0;  // the last row may lack its fill bytes (uncompressed)
};

bool is_run_length(const BITMAPINFOHEADER& ih) {
    return ih.biCompression == bi_rle8 || ih.biCompression == bi_rle4;
}

// The bit field masks of a 16- or 32-bit picture: red, green, blue, and alpha where the
// compression or a header of 56 bytes or more (the first to have room for it) gives one.
int mask_count_for(const BITMAPINFOHEADER& ih) {
    constexpr std::uint32_t v3_header_size = 56;
    if (ih.biBitCount != 16 && ih.biBitCount != 32) return 0;
    if (ih.biCompression == bi_alphabitfields) return 4;
    if (ih.biCompression != bi_bitfields) return 0;
    return ih.biSize >= v3_header_size ? 4 : 3;
}

// The bytes that the info header and its masks take together. Windows reads the masks at
// byte 40 of the info header whatever its size (right after the 40-byte header, inside the V2
// header of 52 bytes and the larger ones) and counts the header as the larger of its size and
// 40 bytes plus the masks. A size of 41 to 51 names no header of its own: read so, its masks
// run past its end and the color table or rows start after them, at byte 52 (56 with four
// masks). This keeps every byte in one part of the file; rows starting at the header's end
// would read the same bytes as masks and as pixels, which a reader that only goes forward
// cannot do.
std::uint64_t header_span_for(const BITMAPINFOHEADER& ih) {
    return std::max<std::uint64_t>(ih.biSize, info_header_size + 4 * mask_count_for(ih));
}

// The color table's entries: biClrUsed, or when it is 0 all that a palettised picture's pixels
// can name. Pictures of more bits may carry a table too, which is passed over.
std::uint64_t table_entries_for(const BITMAPINFOHEADER& ih) {
    if (ih.biClrUsed != 0) return ih.biClrUsed;
    return ih.biBitCount <= 8 ? std::uint64_t{1} << ih.biBitCount : 0;
}

bitmap_layout layout_for(const BITMAPFILEHEADER& fh, const BITMAPINFOHEADER& ih) {
    bitmap_layout l;
    const std::uint64_t entries = table_entries_for(ih);
    l.table_start = file_header_size + header_span_for(ih);
    if (ih.biBitCount <= 8)
        l.table_bytes = 4 * std::min<std::uint64_t>(entries, color_table_entries);
    // An offset into the headers or the declared table is wrong; the rows then follow the table.
    l.pixel_start = std::max<std::uint64_t>(fh.bfOffBits, l.table_start + 4 * entries);
    l.row_stride = row_stride_for(ih.biWidth, ih.biBitCount);
    l.height = static_cast<std::uint64_t>(std::abs(std::int64_t{ih.biHeight}));
    const std::uint64_t row_bytes =
        (static_cast<std::uint64_t>(ih.biWidth) * ih.biBitCount + 7) / 8;
    l.pixel_end = l.pixel_start + l.row_stride * (l.height - 1) + row_bytes;
    return l;
}

// The 12-byte OS/2 header holds 16-bit width and height, so its bit count lies at offset 24.
constexpr std::uint32_t os2_core_header_size = 12;

std::uint16_t bit_count_in(std::span<const std::uint8_t> start, const BITMAPINFOHEADER& ih) {
    if (ih.biSize != os2_core_header_size) return ih.biBitCount;
    std::size_t pos = file_header_size + 10;
    return static_cast<std::uint16_t>(read_le(start, pos, 2));
}

bool is_readable_depth(std::uint16_t bit_count) {
    constexpr std::array<std::uint16_t, 7> depths = {1, 2, 4, 8, 16, 24, 32};
    return std::find(depths.begin(), depths.end(), bit_count) != depths.end();
}

// Whether the reader decodes pictures of this depth stored with this compression. Run-length
// pictures are stored bottom-up only, as Windows requires.
bool takes_compression(const BITMAPINFOHEADER& ih) {
    switch (ih.biCompression) {
    case 0:
        return true;
    case bi_bitfields:
    case bi_alphabitfields:
        return ih.biBitCount == 16 || ih.biBitCount == 32;
    case bi_rle8:
        return ih.biBitCount == 8 && ih.biHeight >= 0;
    case bi_rle4:
        return ih.biBitCount == 4 && ih.biHeight >= 0;
    default:
        return false;
    }
}

// The first failure that the headers show, or null when the picture can be read.
const char* header_fault(const BITMAPFILEHEADER& fh, const BITMAPINFOHEADER& ih,
                         std::uint16_t bit_count) {
    if (fh.bfType != bitmap_signature) return "\nNot a bitmap";
    // Before the header size, so that a file cut short in its headers reads as zeros: "BM"
    // alone has no bit count.
    if (!is_readable_depth(bit_count)) return "\nNot an 8 or 24-bit BMP";
    if (ih.biSize < info_header_size) return "\nUnsupported bitmap header";
    if (ih.biPlanes != 1) return "\nBad number of bitmap planes";
    if (!takes_compression(ih)) return "\nCompressed bitmaps are not supported";
    if (ih.biWidth < 1 || ih.biHeight == 0) return "\nBad bitmap dimensions";
    return nullptr;
}

// Reads and checks both headers from the first bytes of a file, printing every message.
// Returns false when the picture cannot be read.
bool read_headers(std::span<const std::uint8_t> start, bitmap& image, bool whole,
                  std::ostream& messages) {
    std::size_t pos = 0;
    read_file_header(start, pos, image.file_header);
    read_info_header(start, pos, image.info_header);
    const BITMAPINFOHEADER& ih = image.info_header;
    if (const char* fault = header_fault(image.file_header, ih, bit_count_in(start, ih))) {
        messages << fault;
        return false;
    }
    if (!whole && (ih.biWidth % tile_size != 0 || ih.biHeight % tile_size != 0))
        messages << "\nDimensions cropped to multiples of 8";
    const std::uint64_t pixels = static_cast<std::uint64_t>(ih.biWidth) *
                                 static_cast<std::uint64_t>(std::abs(std::int64_t{ih.biHeight}));
    if (pixels > max_picture_pixels) {
        messages << "\nOut of memory";
        return false;
    }
    return true;
}

// Turns rows stored top-down into the bottom-up order that the rest of the program expects.
void flip_rows(std::vector<std::uint8_t>& pixels, std::size_t stride, std::size_t height) {
    for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * stride),
                         pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                         pixels.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
}

// Appends bytes from offset `from` on until `buffer` holds `count` bytes or the input ends.
// Memory grows with the bytes that really arrive, never with what the headers promise.
template <class source>
void append_bytes(source& in, std::uint64_t from, std::uint64_t count,
                  std::vector<std::uint8_t>& buffer) {
    constexpr std::uint64_t chunk = std::uint64_t{1} << 20;
    const std::size_t start = buffer.size();
    while (buffer.size() - start < count) {
        const std::size_t done = buffer.size() - start;
        const auto want = static_cast<std::size_t>(std::min(chunk, count - done));
        buffer.resize(buffer.size() + want);
        const std::size_t got = in.read(from + done, std::span(buffer.data() + start + done, want));
        buffer.resize(start + done + got);
        if (got < want) break;
    }
}

// The first bytes of a file: both headers of a bitmap, or a PNG's signature and more.
using file_start = std::array<std::uint8_t, file_header_size + info_header_size>;

// The masks of a 16- or 32-bit picture, at offset 54; BI_RGB pictures have the default ones.
template <class source> channel_masks read_masks(source& in, const BITMAPINFOHEADER& ih) {
    channel_masks masks = ih.biBitCount == 16 ? rgb555_masks : channel_masks{};
    const int count = mask_count_for(ih);
    if (count == 0) return masks;
    // No more than the masks: the color table or the rows may follow at once. A file cut short
    // reads zeros.
    std::array<std::uint8_t, 16> fields{};
    in.read(file_header_size + info_header_size,
            std::span(fields).first(4 * static_cast<std::size_t>(count)));
    std::size_t pos = 0;
    masks.red = read_le(fields, pos, 4);
    masks.green = read_le(fields, pos, 4);
    masks.blue = read_le(fields, pos, 4);
    masks.alpha = count == 4 ? read_le(fields, pos, 4) : 0;
    return masks;
}

// Reads the rows as stored, uncompressed, into `pixels`: row_stride * height bytes, the last
// row's missing fill bytes 0. Returns the failure's message, or null.
template <class source>
const char* read_stored_rows(source& in, const bitmap_layout& l,
                             std::vector<std::uint8_t>& pixels) {
    const std::uint64_t pixel_bytes = l.row_stride * l.height;
    if (in.size()) pixels.reserve(static_cast<std::size_t>(pixel_bytes));
    append_bytes(in, l.pixel_start, l.pixel_end - l.pixel_start, pixels);
    if (pixels.size() < l.pixel_end - l.pixel_start) return "\nFile is truncated";
    pixels.resize(static_cast<std::size_t>(pixel_bytes));
    return nullptr;
}

// Draws a run-length stream into `pixels` as 8-bit rows. The rows are allocated once the
// stream's first bytes have arrived, as many as pixels_per_run_length_byte asks of the picture;
// the rest is read as the stream is drawn. Its end is where the file ends or its end code
// stands: biSizeImage is not trusted. Returns the failure's message, or null.
template <class source>
const char* read_run_lengths(source& in, const bitmap_layout& l, const BITMAPINFOHEADER& ih,
                             std::vector<std::uint8_t>& pixels) {
    const std::uint64_t least =
        (static_cast<std::uint64_t>(ih.biWidth) * l.height + pixels_per_run_length_byte - 1) /
        pixels_per_run_length_byte;
    const std::optional<std::uint64_t> size = in.size();
    if (size && *size < l.pixel_start + least) return "\nFile is truncated";
    std::vector<std::uint8_t> head;
    append_bytes(in, l.pixel_start, least, head);
    if (head.size() < least) return "\nFile is truncated";
    pixels.assign(static_cast<std::size_t>(row_stride_for(ih.biWidth, 8) * l.height), 0);
    std::size_t served = 0;
    std::uint64_t at = l.pixel_start + head.size();
    const read_more read = [&](std::span<std::uint8_t> out) -> std::size_t {
        if (served < head.size()) {
            const std::size_t n = std::min(out.size(), head.size() - served);
            std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(served), n, out.begin());
            served += n;
            return n;
        }
        const std::size_t got = in.read(at, out);
        at += got;
        return got;
    };
    decode_run_lengths(read, ih.biBitCount, ih.biWidth, l.height, pixels);
    return nullptr;
}

// Makes the rows as read the picture that the rest of the program takes: 8-bit indices for
// every palettised depth, with biClrUsed as an 8-bit file has it (0: 256 entries), and blue,
// green, red and alpha with 8-bit levels for 16 and 32 bits.
void widen_rows(bitmap& image, const bitmap_layout& l, const channel_masks& masks) {
    BITMAPINFOHEADER& ih = image.info_header;
    if (ih.biBitCount < 8) {
        // Run-length streams are drawn 8-bit already.
        if (!is_run_length(ih))
            image.pixels =
                widen_indices(image.pixels, l.row_stride, ih.biWidth, l.height, ih.biBitCount);
        ih.biClrUsed = static_cast<std::uint32_t>(table_entries_for(ih));
        ih.biBitCount = 8;
    } else if (ih.biBitCount == 16 || ih.biBitCount == 32) {
        const bool fourth_byte_may_be_reserved = ih.biBitCount == 32 && ih.biCompression == 0;
        if (ih.biBitCount == 16)
            image.pixels = widen_16_bit_pixels(image.pixels, l.row_stride, ih.biWidth, l.height);
        unpack_bit_fields(image.pixels, masks, fourth_byte_may_be_reserved);
        ih.biBitCount = 32; // now blue, green, red, alpha in every pixel
    }
    ih.biCompression = 0;
}

// Reads a whole bitmap from `in`, which hands out bytes at increasing offsets and may know the
// size of the input; `start` holds its first bytes, already read. Nothing large is allocated
// before the size is known to hold the picture. `whole`: no cropping notice.
template <class source>
int read_picture(source& in, std::span<const std::uint8_t> start, bitmap& result,
                 std::ostream& messages, bool whole = false) {
    bitmap image;
    if (!read_headers(start, image, whole, messages)) return 1;
    const BITMAPINFOHEADER& ih = image.info_header;
    channel_masks masks;
    if (ih.biBitCount == 16 || ih.biBitCount == 32) {
        masks = read_masks(in, ih);
        if (!masks_are_contiguous(masks)) {
            messages << "\nBad bitmap bit fields";
            return 1;
        }
    }
    const bitmap_layout l = layout_for(image.file_header, ih);
    const std::optional<std::uint64_t> size = in.size();
    if (!is_run_length(ih) && size && *size < l.pixel_end) {
        messages << "\nFile is truncated";
        return 1;
    }
    const char* fault = nullptr;
    try {
        if (ih.biBitCount <= 8) {
            append_bytes(in, l.table_start, l.table_bytes, image.color_table);
            image.color_table.resize(color_table_size); // entries the file does not give are black
        }
        fault = is_run_length(ih) ? read_run_lengths(in, l, ih, image.pixels)
                                  : read_stored_rows(in, l, image.pixels);
        if (fault == nullptr) {
            if (ih.biHeight < 0) flip_rows(image.pixels, l.row_stride, l.height);
            widen_rows(image, l, masks);
        }
    } catch (const std::bad_alloc&) {
        fault = "\nOut of memory";
    } catch (const std::length_error&) { // more than this machine can address
        fault = "\nOut of memory";
    }
    if (fault != nullptr) {
        messages << fault;
        return 1;
    }
    image.info_header.biHeight = static_cast<std::int32_t>(l.height);
    result = std::move(image);
    return 0;
}

// A file in memory.
struct memory_source {
    std::span<const std::uint8_t> file;

    std::optional<std::uint64_t> size() const { return file.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) const {
        if (offset >= file.size()) return 0;
        const std::size_t n = std::min<std::size_t>(out.size(), file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
        return n;
    }
};

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A file read forward from the start: skipped parts are passed over, never held in memory. It
// may be a pipe, whose size is unknown and over which one can only read.
struct stream_source {
    std::FILE* file = nullptr;
    std::optional<std::uint64_t> known_size;
    std::uint64_t position = 0;

    std::optional<std::uint64_t> size() const { return known_size; }

    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset < position || !skip(offset - position)) return 0;
        const std::size_t got = std::fread(out.data(), 1, out.size(), file);
        position += got;
        return got;
    }

    bool skip(std::uint64_t count) {
        if (count == 0) return true;
        if (known_size) { // a regular file: seek, in steps that fit the seek's offset type
            for (; count > 0;) {
                const auto step = static_cast<long>(std::min<std::uint64_t>(count, LONG_MAX));
                if (std::fseek(file, step, SEEK_CUR) != 0) return false;
                count -= static_cast<std::uint64_t>(step);
                position += static_cast<std::uint64_t>(step);
            }
            return true;
        }
        std::array<std::uint8_t, 4096> discard;
        while (count > 0) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, discard.size()));
            const std::size_t got = std::fread(discard.data(), 1, want, file);
            count -= got;
            position += got;
            if (got < want) return false;
        }
        return true;
    }
};

} // namespace

int read_bitmap_bytes(std::span<const std::uint8_t> file, bitmap& result, std::ostream& messages) {
    if (has_png_signature(file)) return read_png(file, nullptr, result, messages);
    memory_source in{file};
    return read_picture(in, file.first(std::min(file.size(), file_start{}.size())), result,
                        messages);
}

int read_whole_bitmap_bytes(std::span<const std::uint8_t> file, bitmap& result,
                            std::ostream& messages) {
    if (has_png_signature(file)) return read_whole_png(file, nullptr, result, messages);
    memory_source in{file};
    return read_picture(in, file.first(std::min(file.size(), file_start{}.size())), result,
                        messages, true);
}

int read_bitmap(const std::string& in_file, bitmap& result, std::ostream& messages) {
    const std::unique_ptr<std::FILE, file_closer> file(std::fopen(in_file.c_str(), "rb"));
    if (!file) {
        messages << "\nFile not found";
        return 1;
    }
    stream_source in{file.get(), std::nullopt, 0};
    std::error_code error;
    if (std::filesystem::is_regular_file(in_file, error)) {
        const std::uint64_t on_disk = std::filesystem::file_size(in_file, error);
        if (!error) in.known_size = on_disk;
    }
    file_start start{};
    const std::span<const std::uint8_t> first(start.data(), in.read(0, start));
    if (has_png_signature(first)) return read_png(first, file.get(), result, messages);
    return read_picture(in, first, result, messages);
}

} // namespace vardel
