// The PNG reader: every color type and depth, decoded with libpng row by row into the 24-bit
// bitmap of the picture's whole tiles, or the 32-bit one (with alpha) when the picture has alpha.
#include "bitmap/png.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

namespace vardel {
namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Deflate packs at most 1032 bytes into one (a 258-byte match in two bits), so a file shorter
// than its pixel data / 1032 cannot hold the picture: refused before the pixels are allocated.
constexpr std::uint64_t max_deflate_ratio = 1032;

// All that the libpng callbacks touch. libpng leaves them by longjmp, so this is plain data and
// the callbacks hold no objects with destructors.
struct png_input {
    std::span<const std::uint8_t> start;
    std::size_t pos = 0;
    std::FILE* rest = nullptr;
    bool truncated = false;
    bool out_of_memory = false;
};

void read_input(png_structp png, png_bytep out, std::size_t length) {
    png_input& in = *static_cast<png_input*>(png_get_io_ptr(png));
    const std::size_t from_start = std::min(length, in.start.size() - in.pos);
    std::memcpy(out, in.start.data() + in.pos, from_start);
    in.pos += from_start;
    std::size_t got = from_start;
    if (got < length && in.rest != nullptr) got += std::fread(out + got, 1, length - got, in.rest);
    if (got < length) {
        in.truncated = true;
        png_error(png, "file ends early");
    }
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings (a damaged ancillary chunk, say) do not stop the reading and print nothing.
void on_warning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* p = std::malloc(size);
    if (p == nullptr) static_cast<png_input*>(png_get_mem_ptr(png))->out_of_memory = true;
    return p;
}

void release(png_structp, png_voidp p) { std::free(p); }

// Runs one libpng step; false when libpng reported an error. The step is left by longjmp on
// error, so it must hold no objects with destructors.
template <typename Step> bool run_step(png_structp png, const Step& step) {
    if (setjmp(png_jmpbuf(png))) return false;
    step();
    return true;
}

// The libpng structures of one reading, released whichever way it ends.
struct png_reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~png_reading() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The whole file's size, or 0 when the rest comes from a stream that cannot tell it. Called
// before anything is read from `rest`.
std::uint64_t file_size(std::span<const std::uint8_t> start, std::FILE* rest) {
    if (rest == nullptr) return start.size();
    const long here = std::ftell(rest);
    if (here < 0 || std::fseek(rest, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(rest);
    if (std::fseek(rest, here, SEEK_SET) != 0 || end < here) return 0;
    return start.size() + static_cast<std::uint64_t>(end - here);
}

const char* failure_message(const png_input& in) {
    if (in.truncated) return "\nFile is truncated";
    if (in.out_of_memory) return "\nOut of memory";
    return "\nBroken PNG file";
}

// 8-bit blue, green, red whatever the file holds, and alpha when `keep_alpha`: palettes and gray
// expanded (gray below 8 bits scaled to 8 as png_set_expand does), a tRNS chunk made an alpha
// channel, 16-bit levels rounded to the nearest 8-bit level. No gamma or color profile is
// applied. Interlaced pictures come as their seven passes, each a smaller picture, which
// read_rows puts in place.
void convert_to_bgr(png_structp png, bool keep_alpha) {
    png_set_expand(png);
    png_set_scale_16(png);
    if (!keep_alpha) png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
}

// What the header says of the picture's size.
struct png_header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    unsigned stored_bits_per_pixel = 0; // in the file, before any conversion
    bool interlaced = false;            // Adam7
    bool has_alpha = false;             // an alpha channel or a tRNS chunk
};

// Bytes per decoded pixel: blue, green, red, and alpha when the picture has it.
std::size_t pixel_bytes_for(const png_header& h) { return h.has_alpha ? 4 : 3; }

// Prints the cropping warning (for a picture cut to its tiles), and the failure when the picture
// is beyond the pixel limit or the file too short to hold it: both found before the pixels are
// allocated. False on failure.
bool check_picture_size(const png_header& h, std::uint64_t file_size, bool whole,
                        std::ostream& messages) {
    if (!whole && (h.width % tile_size != 0 || h.height % tile_size != 0))
        messages << "\nDimensions cropped to multiples of 8";
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    if (pixels > max_picture_pixels) {
        messages << "\nOut of memory";
        return false;
    }
    if (file_size != 0 && pixels * h.stored_bits_per_pixel / 8 / max_deflate_ratio > file_size) {
        messages << "\nFile is truncated";
        return false;
    }
    return true;
}

// The part of the picture that the tiles cover: the top-left whole tiles.
struct kept_area {
    std::uint32_t width = 0, height = 0;
    std::size_t stride = 0; // bytes per kept row, padded as in a bitmap
};

kept_area kept_area_for(const png_header& h, bool whole) {
    kept_area k{whole ? h.width : h.width / tile_size * tile_size,
                whole ? h.height : h.height / tile_size * tile_size, 0};
    k.stride = static_cast<std::size_t>(row_stride_for(k.width, 8 * pixel_bytes_for(h)));
    return k;
}

// Where the rows of one pass go: its row j and column i are the picture's row
// (j << row_shift) + first_row and column (i << column_shift) + first_column.
struct pass_layout {
    std::uint32_t rows = 0, columns = 0;
    std::uint32_t first_row = 0, first_column = 0;
    int row_shift = 0, column_shift = 0;
};

pass_layout layout_of_pass(const png_header& h, int pass) {
    if (!h.interlaced) return {h.height, h.width, 0, 0, 0, 0};
    return {PNG_PASS_ROWS(h.height, pass),
            PNG_PASS_COLS(h.width, pass),
            static_cast<std::uint32_t>(PNG_PASS_START_ROW(pass)),
            static_cast<std::uint32_t>(PNG_PASS_START_COL(pass)),
            PNG_PASS_ROW_SHIFT(pass),
            PNG_PASS_COL_SHIFT(pass)};
}

// Decodes every row into `row` (wide enough for a whole one) and keeps, bottom-up in `kept`,
// the pixels that fall into the kept area. libpng leaves by longjmp on error: plain data only.
void read_rows(png_structp png, const png_header& h, const kept_area& k, png_bytep row,
               std::uint8_t* kept) {
    const int passes = h.interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const pass_layout p = layout_of_pass(h, pass);
        if (p.rows == 0 || p.columns == 0) continue; // libpng skips empty passes too
        for (std::uint32_t j = 0; j < p.rows; ++j) {
            png_read_row(png, row, nullptr);
            const std::uint32_t y = (j << p.row_shift) + p.first_row;
            if (y >= k.height) continue; // the rows left over belong to no tile
            std::uint8_t* out = kept + (k.height - 1 - y) * k.stride;
            const std::size_t bytes = pixel_bytes_for(h);
            if (!h.interlaced) {
                std::memcpy(out, row, bytes * k.width);
                continue;
            }
            for (std::uint32_t i = 0; i < p.columns; ++i) {
                const std::uint32_t x = (i << p.column_shift) + p.first_column;
                if (x >= k.width) break;
                std::memcpy(out + bytes * x, row + bytes * i, bytes);
            }
        }
    }
    png_read_end(png, nullptr);
}

// Decodes the picture's whole tiles into `image.pixels` as 24-bit rows (32-bit ones with alpha),
// bottom-up, one row at a time: what the tiles need and one row more. Returns null on success, else
// the failure's message.
const char* read_pixels(png_reading& r, const png_input& in, const png_header& h, bool whole,
                        bitmap& image) {
    std::size_t row_bytes = 0;
    if (!run_step(r.png, [&] {
            convert_to_bgr(r.png, h.has_alpha);
            png_read_update_info(r.png, r.info);
            row_bytes = png_get_rowbytes(r.png, r.info);
        }))
        return failure_message(in);
    if (row_bytes != pixel_bytes_for(h) * h.width)
        return "\nBroken PNG file"; // libpng would write past the row
    const kept_area k = kept_area_for(h, whole);
    std::vector<std::uint8_t> row;
    try {
        image.pixels.assign(k.stride * k.height, 0);
        row.resize(row_bytes);
    } catch (const std::bad_alloc&) {
        return "\nOut of memory";
    }
    if (!run_step(r.png, [&] { read_rows(r.png, h, k, row.data(), image.pixels.data()); }))
        return failure_message(in);
    return nullptr;
}

BITMAPFILEHEADER file_header_for(std::uint64_t image_size) {
    BITMAPFILEHEADER h;
    h.bfType = bitmap_signature;
    h.bfSize = static_cast<std::uint32_t>(file_header_size + info_header_size + image_size);
    h.bfOffBits = file_header_size + info_header_size;
    return h;
}

BITMAPINFOHEADER info_header_for(std::uint32_t width, std::uint32_t height, int bit_count,
                                 std::uint64_t image_size) {
    BITMAPINFOHEADER h;
    h.biSize = info_header_size;
    h.biWidth = static_cast<std::int32_t>(width);
    h.biHeight = static_cast<std::int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(bit_count);
    h.biSizeImage = static_cast<std::uint32_t>(image_size);
    return h;
}

// The libpng structures of a reading of `in`, with the callbacks set; false when they cannot be
// made.
bool start_reading(png_reading& r, png_input& in) {
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, &in,
                                     allocate, release);
    if (r.png != nullptr) r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) return false;
    png_set_read_fn(r.png, &in, read_input);
    // Our own pixel limit decides; libpng's default one would refuse wide strips.
    png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    return true;
}

int read_png_kept(std::span<const std::uint8_t> start, std::FILE* rest, bool whole, bitmap& result,
                  std::ostream& messages) {
    const std::uint64_t size = file_size(start, rest);
    png_input in{start, 0, rest, false, false};
    png_reading r;
    if (!start_reading(r, in)) {
        messages << "\nOut of memory";
        return 1;
    }

    png_header h;
    if (!run_step(r.png, [&] {
            // Ancillary chunks other than tRNS (text, gamma, profiles) are skipped unread:
            // none changes the pixels, and a huge one is never allocated.
            png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
            png_read_info(r.png, r.info);
            h.width = png_get_image_width(r.png, r.info);
            h.height = png_get_image_height(r.png, r.info);
            h.stored_bits_per_pixel =
                png_get_channels(r.png, r.info) * png_get_bit_depth(r.png, r.info);
            h.interlaced = png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_ADAM7;
            h.has_alpha = (png_get_color_type(r.png, r.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                          png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
        })) {
        messages << failure_message(in);
        return 1;
    }
    if (!check_picture_size(h, size, whole, messages)) return 1;
    bitmap image;
    const kept_area k = kept_area_for(h, whole);
    // A picture without a whole tile shows nothing: its pixels are not even decoded.
    if (k.width != 0 && k.height != 0) {
        if (const char* fault = read_pixels(r, in, h, whole, image)) {
            messages << fault;
            return 1;
        }
    }
    image.file_header = file_header_for(image.pixels.size());
    image.info_header = info_header_for(k.width, k.height, 8 * static_cast<int>(pixel_bytes_for(h)),
                                        image.pixels.size());
    result = std::move(image);
    return 0;
}

// The levels of a gray picture of `depth` bits, as its color table.
std::vector<color8> gray_levels(int depth) {
    const int top = (1 << depth) - 1;
    std::vector<color8> levels;
    for (int i = 0; i <= top; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / top);
        levels.push_back({v, v, v});
    }
    return levels;
}

// Whether the picture is stored as indices: a palette, or gray levels of up to 8 bits that no
// tRNS chunk makes partly transparent.
bool stores_indices(png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) return true;
    return type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) <= 8 &&
           png_get_valid(png, info, PNG_INFO_tRNS) == 0;
}

// Every row's indices, a byte each, into `indices` (width * height bytes); the passes of an
// interlaced picture are put in place by libpng. Left by longjmp on error: plain data only.
void read_index_rows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* indices) {
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != width) png_error(png, "unexpected row size");
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < height; ++y)
            png_read_row(png, indices + std::size_t{y} * width, nullptr);
    png_read_end(png, nullptr);
}
} // namespace

bool has_png_signature(std::span<const std::uint8_t> start) {
    return start.size() >= sizeof png_signature &&
           std::equal(std::begin(png_signature), std::end(png_signature), start.begin());
}

int read_png(std::span<const std::uint8_t> start, std::FILE* rest, bitmap& result,
             std::ostream& messages) {
    return read_png_kept(start, rest, false, result, messages);
}

int read_whole_png(std::span<const std::uint8_t> start, std::FILE* rest, bitmap& result,
                   std::ostream& messages) {
    return read_png_kept(start, rest, true, result, messages);
}

int read_indexed_png(std::span<const std::uint8_t> start, std::FILE* rest, indexed_bitmap& result,
                     bool& indexed, std::ostream& messages) {
    const std::uint64_t size = file_size(start, rest);
    png_input in{start, 0, rest, false, false};
    png_reading r;
    if (!start_reading(r, in)) {
        messages << "\nOut of memory";
        return 1;
    }
    png_header h;
    indexed_bitmap picture;
    int depth = 0;
    if (!run_step(r.png, [&] {
            png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
            png_read_info(r.png, r.info);
            h.width = png_get_image_width(r.png, r.info);
            h.height = png_get_image_height(r.png, r.info);
            depth = png_get_bit_depth(r.png, r.info);
            h.stored_bits_per_pixel = static_cast<unsigned>(depth);
            indexed = stores_indices(r.png, r.info);
        })) {
        messages << failure_message(in);
        return 1;
    }
    if (!indexed) return 0;
    if (!check_picture_size(h, size, true, messages)) return 1;
    picture.width = static_cast<std::int32_t>(h.width);
    picture.height = static_cast<std::int32_t>(h.height);
    picture.bit_count = depth;
    if (png_get_color_type(r.png, r.info) == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(r.png, r.info, &entries, &count);
        for (int i = 0; i < count && i < color_table_entries; ++i)
            picture.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
        picture.has_transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    } else {
        picture.palette = gray_levels(depth);
        picture.gray = true;
    }
    try {
        picture.indices.assign(std::size_t{h.width} * h.height, 0);
    } catch (const std::bad_alloc&) {
        messages << "\nOut of memory";
        return 1;
    }
    if (!run_step(r.png, [&] {
            read_index_rows(r.png, r.info, h.width, h.height, picture.indices.data());
        })) {
        messages << failure_message(in);
        return 1;
    }
    result = std::move(picture);
    return 0;
}

} // namespace vardel
