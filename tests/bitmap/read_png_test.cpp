#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace vardel {
namespace {

using test::read_bytes;
using test::read_outcome;

using test::rgb8;

// How a test picture is stored as PNG. Samples are given per pixel and channel at the file's
// own depth (palette indices for palette files).
struct png_form {
    int color_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    bool interlaced = false;
    std::vector<rgb8> palette;
    std::vector<std::uint8_t> palette_alpha;       // a tRNS chunk for palette files
    std::optional<png_color_16> transparent_color; // a tRNS chunk for gray and RGB files
    bool color_space_chunks = false;               // gAMA, cHRM and sBIT, to be ignored
};

int channels_for(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Rows packed as PNG stores them: samples below 8 bits from the high bits of each byte, 16-bit
// samples big-endian.
std::vector<std::vector<std::uint8_t>> pack_rows(const png_form& f, int width, int height,
                                                 const std::vector<std::uint16_t>& samples) {
    const std::size_t per_row = static_cast<std::size_t>(width * channels_for(f.color_type));
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::vector<std::uint8_t>& row = rows[y];
        row.assign((per_row * static_cast<std::size_t>(f.bit_depth) + 7) / 8, 0);
        for (std::size_t i = 0; i < per_row; ++i) {
            const std::uint16_t s = samples[y * per_row + i];
            if (f.bit_depth == 16) {
                row[2 * i] = static_cast<std::uint8_t>(s >> 8);
                row[2 * i + 1] = static_cast<std::uint8_t>(s);
            } else {
                const std::size_t bit = i * static_cast<std::size_t>(f.bit_depth);
                row[bit / 8] |= static_cast<std::uint8_t>(s << (8 - f.bit_depth - bit % 8));
            }
        }
    }
    return rows;
}

void append_output(png_structp png, png_bytep data, std::size_t length) {
    auto& out = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// The chunks and rows of one file; false when libpng refuses them. libpng leaves by longjmp, so
// everything with a destructor is made by the caller.
bool write_chunks(png_structp png, png_infop info, const png_form& f, int width, int height,
                  const std::vector<png_color>& entries, std::vector<png_bytep>& row_pointers) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 f.bit_depth, f.color_type, f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    if (!f.palette_alpha.empty())
        png_set_tRNS(png, info, f.palette_alpha.data(), static_cast<int>(f.palette_alpha.size()),
                     nullptr);
    if (f.transparent_color) png_set_tRNS(png, info, nullptr, 0, &*f.transparent_color);
    if (f.color_space_chunks) {
        png_set_gAMA(png, info, 1.0); // linear: gamma applied for display would change every level
        png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
        png_color_8 significant{5, 5, 5, 5, 5};
        png_set_sBIT(png, info, &significant);
    }
    png_write_info(png, info);
    png_set_interlace_handling(png);
    png_write_image(png, row_pointers.data());
    png_write_end(png, nullptr);
    return true;
}

std::vector<std::uint8_t> encode_png(const png_form& f, int width, int height,
                                     const std::vector<std::uint16_t>& samples) {
    std::vector<std::vector<std::uint8_t>> rows = pack_rows(f, width, height, samples);
    std::vector<png_bytep> row_pointers;
    for (auto& row : rows) row_pointers.push_back(row.data());
    std::vector<png_color> entries;
    for (const rgb8 c : f.palette) entries.push_back({c.red, c.green, c.blue});
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_output, nullptr);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    const bool written = write_chunks(png, info, f, width, height, entries, row_pointers);
    png_destroy_write_struct(&png, &info);
    if (!written) throw std::runtime_error("libpng refused the test picture");
    return out;
}

// The transparent pixels (alpha below 128) of the tiles of a picture whose 8-bit alpha is given
// row-major from the top; empty when none is.
std::vector<tile_mask> masks_for_alpha(int width, int height,
                                       const std::vector<std::uint8_t>& alpha) {
    const int tiles_x = width / 8, tiles_y = height / 8;
    std::vector<tile_mask> masks(static_cast<std::size_t>(tiles_x * tiles_y));
    bool any = false;
    for (int y = 0; y < tiles_y * 8; ++y)
        for (int x = 0; x < tiles_x * 8; ++x)
            if (alpha[static_cast<std::size_t>(y * width + x)] < 128) {
                masks[static_cast<std::size_t>(y / 8 * tiles_x + x / 8)] |= tile_mask{1}
                                                                            << (y % 8 * 8 + x % 8);
                any = true;
            }
    if (!any) masks.clear();
    return masks;
}

// Expects the PNG to read as `expected` stored as a canonical 24-bit bitmap: same messages and
// tiles. The reader keeps only the whole tiles, so its pixels are those of the same picture
// cropped to them, when the PNG has no alpha. With `alpha` (8-bit, per pixel) the picture reads
// as 32 bits per pixel, with those pixels below 128 transparent.
void expect_same_as_bmp24(const std::vector<std::uint8_t>& png, const test::picture& expected,
                          const std::vector<std::uint8_t>& alpha = {}) {
    const read_outcome p = read_bytes(png);
    const read_outcome b = read_bytes(test::encode_bmp24(expected));
    ASSERT_EQ(p.status, 0) << p.messages;
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(p.messages, b.messages);
    const int width = expected.width / 8 * 8, height = expected.height / 8 * 8;
    const read_outcome cropped = read_bytes(test::encode_bmp24(
        test::make_picture(width, height, [&](int x, int y) { return expected.at(x, y); })));
    EXPECT_EQ(p.image.info_header.biWidth, width);
    EXPECT_EQ(p.image.info_header.biHeight, height);
    EXPECT_EQ(p.image.info_header.biBitCount, alpha.empty() ? 24 : 32);
    EXPECT_EQ(p.image.file_header.bfType, bitmap_signature);
    EXPECT_TRUE(p.image.color_table.empty());
    if (alpha.empty()) {
        EXPECT_EQ(p.image.pixels, cropped.image.pixels);
    }
    EXPECT_EQ(cut_tiles(p.image.pixels, p.image.info_header, p.image.color_table),
              cut_tiles(b.image.pixels, b.image.info_header, b.image.color_table));
    const std::vector<tile_mask> masks =
        cut_tile_masks(p.image.pixels, p.image.info_header, p.image.color_table, {});
    if (alpha.empty()) {
        EXPECT_TRUE(masks.empty());
    } else {
        EXPECT_EQ(masks, masks_for_alpha(expected.width, expected.height, alpha));
    }
}

// A scrambled but fixed value for every pixel and channel.
std::uint32_t scramble(int x, int y, int c) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(c) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

std::vector<rgb8> palette_of(int entries) {
    std::vector<rgb8> t;
    for (int i = 0; i < entries; ++i)
        t.push_back({static_cast<std::uint8_t>(255 - 7 * i), static_cast<std::uint8_t>(31 * i),
                     static_cast<std::uint8_t>(3 * i * i)});
    return t;
}

struct color_case {
    const char* name;
    int color_type;
    int bit_depth;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk
    bool color_space_chunks = false;
    friend void PrintTo(const color_case& c, std::ostream* os) { *os << c.name; }
};

// The picture in the form of `c`, and the same picture with 8-bit levels as a PNG decoder
// should give it: palette entries looked up, gray below 8 bits scaled to 0..255 and
// replicated, 16-bit levels made from 8-bit ones by v * 257; its alpha apart.
struct stored_picture {
    png_form form;
    std::vector<std::uint16_t> samples;
    test::picture expected;
    std::vector<std::uint8_t> alpha; // 8-bit, per pixel; empty without alpha or tRNS
};

stored_picture store(const color_case& c, int width, int height) {
    stored_picture s;
    s.form.color_type = c.color_type;
    s.form.bit_depth = c.bit_depth;
    s.form.interlaced = c.interlaced;
    s.form.color_space_chunks = c.color_space_chunks;
    const int channels = channels_for(c.color_type);
    const bool has_alpha = (c.color_type & PNG_COLOR_MASK_ALPHA) != 0;
    const int color_channels = has_alpha ? channels - 1 : channels;
    const std::uint32_t top = (1u << std::min(c.bit_depth, 8)) - 1; // highest sample below 16 bits
    if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
        s.form.palette = palette_of(static_cast<int>(top) + 1);
        if (c.transparency) s.form.palette_alpha = {0, 128, 0};
    }
    s.expected = test::make_picture(width, height, [&](int x, int y) {
        std::uint8_t level[4] = {};
        for (int ch = 0; ch < channels; ++ch) {
            const std::uint32_t v = scramble(x, y, ch) % (top + 1);
            s.samples.push_back(static_cast<std::uint16_t>(c.bit_depth == 16 ? v * 257 : v));
            level[ch] = static_cast<std::uint8_t>(v * 255 / top);
        }
        if (has_alpha) s.alpha.push_back(level[color_channels]);
        if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
            const std::uint16_t index = s.samples.back();
            if (c.transparency)
                s.alpha.push_back(index < s.form.palette_alpha.size() ? s.form.palette_alpha[index]
                                                                      : 255);
            return s.form.palette[index];
        }
        if (color_channels == 1) return rgb8{level[0], level[0], level[0]};
        return rgb8{level[2], level[1], level[0]};
    });
    if (c.transparency && c.color_type != PNG_COLOR_TYPE_PALETTE) { // the first pixel's color
        const std::uint16_t first = s.samples[0];
        s.form.transparent_color = color_channels == 1
                                       ? png_color_16{0, 0, 0, 0, first}
                                       : png_color_16{0, first, s.samples[1], s.samples[2], 0};
        const auto per_pixel = static_cast<std::size_t>(color_channels);
        for (std::size_t i = 0; i < s.samples.size(); i += per_pixel)
            s.alpha.push_back(
                std::equal(s.samples.begin() + static_cast<std::ptrdiff_t>(i),
                           s.samples.begin() + static_cast<std::ptrdiff_t>(i + per_pixel),
                           s.samples.begin())
                    ? 0
                    : 255);
    }
    return s;
}

class read_png_color_types : public testing::TestWithParam<color_case> {};

TEST_P(read_png_color_types, read_as_the_same_picture_in_a_24_bit_bmp) {
    // Neither side a multiple of 8; interlaced, the passes cover the kept tiles unevenly.
    const stored_picture s = store(GetParam(), 29, 19);
    expect_same_as_bmp24(encode_png(s.form, 29, 19, s.samples), s.expected, s.alpha);
}

INSTANTIATE_TEST_SUITE_P(
    read_png, read_png_color_types,
    testing::Values(
        color_case{"palette_1", PNG_COLOR_TYPE_PALETTE, 1},
        color_case{"palette_2", PNG_COLOR_TYPE_PALETTE, 2},
        color_case{"palette_4", PNG_COLOR_TYPE_PALETTE, 4},
        color_case{"palette_8", PNG_COLOR_TYPE_PALETTE, 8},
        color_case{"palette_8_transparent", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        color_case{"gray_1", PNG_COLOR_TYPE_GRAY, 1}, color_case{"gray_2", PNG_COLOR_TYPE_GRAY, 2},
        color_case{"gray_4", PNG_COLOR_TYPE_GRAY, 4}, color_case{"gray_8", PNG_COLOR_TYPE_GRAY, 8},
        color_case{"gray_16", PNG_COLOR_TYPE_GRAY, 16},
        color_case{"gray_2_transparent", PNG_COLOR_TYPE_GRAY, 2, false, true},
        color_case{"gray_16_transparent", PNG_COLOR_TYPE_GRAY, 16, false, true},
        color_case{"gray_alpha_8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        color_case{"gray_alpha_16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        color_case{"rgb_8", PNG_COLOR_TYPE_RGB, 8}, color_case{"rgb_16", PNG_COLOR_TYPE_RGB, 16},
        color_case{"rgb_8_transparent", PNG_COLOR_TYPE_RGB, 8, false, true},
        color_case{"rgba_8", PNG_COLOR_TYPE_RGBA, 8},
        color_case{"rgba_16", PNG_COLOR_TYPE_RGBA, 16},
        color_case{"rgb_8_interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        color_case{"rgba_16_interlaced", PNG_COLOR_TYPE_RGBA, 16, true},
        color_case{"palette_1_interlaced", PNG_COLOR_TYPE_PALETTE, 1, true},
        color_case{"gray_4_interlaced", PNG_COLOR_TYPE_GRAY, 4, true},
        color_case{"rgb_8_gamma_and_chromaticities", PNG_COLOR_TYPE_RGB, 8, false, false, true},
        color_case{"gray_16_gamma_and_chromaticities", PNG_COLOR_TYPE_GRAY, 16, false, false,
                   true}),
    [](const auto& info) { return info.param.name; });

TEST(read_png, keeps_the_stored_color_of_transparent_pixels_and_their_alpha_apart) {
    png_form f;
    f.color_type = PNG_COLOR_TYPE_RGBA;
    // Alpha 0 and 127 are transparent, 128 and 255 opaque; the colors stay as stored.
    std::vector<std::uint16_t> samples = {200, 10, 30, 0,   5, 250, 60, 127,
                                          1,   2,  3,  128, 9, 8,   7,  255};
    test::picture expected{8, 8, {}};
    std::vector<std::uint8_t> alpha;
    for (int i = 0; i < 64; ++i) {
        const std::size_t at = 4 * static_cast<std::size_t>(i % 4);
        expected.pixels.push_back({static_cast<std::uint8_t>(samples[at + 2]),
                                   static_cast<std::uint8_t>(samples[at + 1]),
                                   static_cast<std::uint8_t>(samples[at])});
        alpha.push_back(static_cast<std::uint8_t>(samples[at + 3]));
    }
    samples.resize(4 * 64);
    for (std::size_t i = 16; i < samples.size(); ++i) samples[i] = samples[i % 16];
    expect_same_as_bmp24(encode_png(f, 8, 8, samples), expected, alpha);
}

TEST(read_png, an_8_bit_palette_file_gives_the_tiles_of_the_same_8_bit_bmp) {
    const stored_picture s = store({"palette_8", PNG_COLOR_TYPE_PALETTE, 8}, 16, 8);
    const read_outcome p = read_bytes(encode_png(s.form, 16, 8, s.samples));
    std::vector<std::uint8_t> indices(s.samples.begin(), s.samples.end());
    const read_outcome b = read_bytes(test::encode_bmp8(16, 8, indices, s.form.palette));
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(cut_tiles(p.image.pixels, p.image.info_header, p.image.color_table),
              cut_tiles(b.image.pixels, b.image.info_header, b.image.color_table));
}

TEST(read_png, rounds_16_bit_levels_to_the_nearest_8_bit_level) {
    // Dropping the low byte would give 3, 0, 254 and 128; the nearest levels are 4, 1, 253, 128.
    png_form f;
    f.color_type = PNG_COLOR_TYPE_GRAY;
    f.bit_depth = 16;
    std::vector<std::uint16_t> samples = {0x03FF, 0x00FF, 0xFE00, 0x80C0, 0xFFFF, 0x0000};
    samples.resize(64, 0); // an 8x8 tile, whose top row starts with the levels
    const read_outcome r = read_bytes(encode_png(f, 8, 8, samples));
    ASSERT_EQ(r.status, 0);
    const std::vector<std::uint8_t> levels = {4, 1, 253, 128, 255, 0};
    const std::size_t top_row = 7 * row_stride_for(8, 24);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(r.image.pixels[top_row + 3 * i], levels[i]) << i;
        EXPECT_EQ(r.image.pixels[top_row + 3 * i + 2], levels[i]) << i;
    }
}

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

void put_be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Where the chunk of type `type` starts (its length field).
std::size_t find_chunk(const std::vector<std::uint8_t>& png, const char* type) {
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + be32(png, at))
        if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4)))
            return at;
    throw std::runtime_error(std::string("no chunk ") + type);
}

// Recomputes the CRC of the chunk at `at`, so that a damaged field passes the CRC test.
void fix_crc(std::vector<std::uint8_t>& png, std::size_t at) {
    const std::uint32_t length = be32(png, at);
    const auto crc = crc32(0, png.data() + at + 4, length + 4);
    put_be32(png, at + 8 + length, static_cast<std::uint32_t>(crc));
}

// A file that declares `width` x `height` pixels (8-bit RGB unless told otherwise) and holds
// none: IHDR, a private chunk of `padding` bytes that readers skip, an empty IDAT and IEND.
std::vector<std::uint8_t> empty_png(std::uint32_t width, std::uint32_t height,
                                    std::uint8_t color_type = PNG_COLOR_TYPE_RGB,
                                    std::uint8_t bit_depth = 8, std::uint32_t padding = 0) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    png.resize(png.size() + 13 + 4);
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    png[24] = bit_depth;
    png[25] = color_type;
    fix_crc(png, 8);
    const std::pair<const char*, std::uint32_t> chunks[] = {
        {"paDd", padding}, {"IDAT", 0}, {"IEND", 0}};
    for (const auto& [type, length] : chunks) {
        if (type[0] == 'p' && length == 0) continue;
        const std::size_t at = png.size();
        png.resize(at + 12 + length, 0);
        put_be32(png, at, length);
        std::copy(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4));
        fix_crc(png, at);
    }
    return png;
}

TEST(read_png, refuses_pictures_beyond_the_pixel_limit_from_their_header) {
    // 16384 x 16385 pixels: one row above the limit.
    EXPECT_EQ(read_bytes(empty_png(16384, 16385)).messages,
              "\nDimensions cropped to multiples of 8\nOut of memory");
    // At the limit, and a strip far wider than libpng's default limit of a million pixels: the
    // file is then too short to hold the pixels, which is found before they are allocated.
    EXPECT_EQ(read_bytes(empty_png(16384, 16384)).messages, "\nFile is truncated");
    EXPECT_EQ(read_bytes(empty_png(std::uint32_t{1} << 28, 1)).messages,
              "\nDimensions cropped to multiples of 8\nFile is truncated");
}

// 1 x 2^28 pixels of 1-bit gray, in a file long enough to hold them: no whole tile, so the
// pixels are never decoded (the empty image data would be refused) and nothing is allocated.
TEST(read_png, does_not_decode_a_picture_without_a_whole_tile) {
    const std::vector<std::uint8_t> png =
        empty_png(1, std::uint32_t{1} << 28, PNG_COLOR_TYPE_GRAY, 1, 40000);
    const read_outcome r = read_bytes(png);
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "\nDimensions cropped to multiples of 8");
    EXPECT_EQ(r.image.info_header.biWidth, 0);
    EXPECT_EQ(r.image.info_header.biHeight, 1 << 28);
    EXPECT_TRUE(r.image.pixels.empty());
    // The run writes the headers of an empty picture, as for a BMP without a whole tile.
    const test::temp_dir dir;
    test::write_file(dir / "strip.png", png);
    const std::string in = dir / "strip.png", out = dir / "out";
    const std::string_view args[] = {"4", "0", in, out};
    std::ostringstream messages;
    EXPECT_EQ(run_vardel(args, messages), 0);
    EXPECT_EQ(std::filesystem::file_size(out + ".bmp"), 1078u);
}

TEST(read_png, reads_a_strip_wider_than_a_million_pixels) {
    png_form f;
    f.color_type = PNG_COLOR_TYPE_GRAY;
    f.bit_depth = 1;
    const int width = 1'000'008;
    std::vector<std::uint16_t> samples(8 * std::size_t{width}, 0);
    samples[width - 1] = 1; // the last pixel of the top row
    const read_outcome r = read_bytes(encode_png(f, width, 8, samples));
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    EXPECT_EQ(r.image.info_header.biWidth, width);
    const std::size_t top_row = 7 * row_stride_for(width, 24);
    EXPECT_EQ(r.image.pixels[top_row + 3 * (width - 1)], 255);
    EXPECT_EQ(r.image.pixels[top_row + 3 * (width - 2)], 0);
}

struct damage_case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string messages;
    friend void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }
};

class read_png_failures : public testing::TestWithParam<damage_case> {};

TEST_P(read_png_failures, print_one_message_and_fail) {
    const stored_picture s = store({"palette_4", PNG_COLOR_TYPE_PALETTE, 4}, 16, 16);
    std::vector<std::uint8_t> file = encode_png(s.form, 16, 16, s.samples);
    GetParam().damage(file);
    const read_outcome r = read_bytes(file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.messages, GetParam().messages);
}

// Sets byte `offset` of the chunk `type`'s data, then its CRC to match.
std::function<void(std::vector<std::uint8_t>&)> set_field(const char* type, std::size_t offset,
                                                          std::uint8_t value) {
    return [=](std::vector<std::uint8_t>& f) {
        const std::size_t at = find_chunk(f, type);
        f.at(at + 8 + offset) = value;
        fix_crc(f, at);
    };
}

INSTANTIATE_TEST_SUITE_P(
    read_png, read_png_failures,
    testing::Values(
        damage_case{"only_the_signature", [](auto& f) { f.resize(8); }, "\nFile is truncated"},
        damage_case{"cut_in_the_header", [](auto& f) { f.resize(20); }, "\nFile is truncated"},
        damage_case{"cut_in_the_image_data",
                    [](auto& f) {
                        f.resize(find_chunk(f, "IDAT") + 8 + be32(f, find_chunk(f, "IDAT")) / 2);
                    },
                    "\nFile is truncated"},
        damage_case{"without_its_end_chunk", [](auto& f) { f.resize(f.size() - 12); },
                    "\nFile is truncated"},
        damage_case{"bad_header_crc", [](auto& f) { f[29] ^= 1; }, "\nBroken PNG file"},
        damage_case{"bad_image_data_crc", [](auto& f) { f[find_chunk(f, "IEND") - 1] ^= 1; },
                    "\nBroken PNG file"},
        damage_case{"zero_width", set_field("IHDR", 3, 0), "\nBroken PNG file"},
        damage_case{"bit_depth_3", set_field("IHDR", 8, 3), "\nBroken PNG file"},
        damage_case{"color_type_1", set_field("IHDR", 9, 1), "\nBroken PNG file"},
        damage_case{"palette_of_16_bits", set_field("IHDR", 8, 16), "\nBroken PNG file"},
        damage_case{"unknown_interlace", set_field("IHDR", 12, 2), "\nBroken PNG file"},
        damage_case{"bad_compressed_data", set_field("IDAT", 0, 0xFF), "\nBroken PNG file"},
        damage_case{"no_palette",
                    [](auto& f) {
                        f[find_chunk(f, "PLTE") + 4] = 'p';
                        fix_crc(f, find_chunk(f, "pLTE"));
                    },
                    "\nBroken PNG file"},
        damage_case{"no_image_data",
                    [](auto& f) {
                        const std::size_t idat = find_chunk(f, "IDAT");
                        f.erase(f.begin() + static_cast<std::ptrdiff_t>(idat),
                                f.begin() + static_cast<std::ptrdiff_t>(idat + 12 + be32(f, idat)));
                    },
                    "\nBroken PNG file"},
        damage_case{"a_partial_signature", [](auto& f) { f[7] = 0; }, "\nNot a bitmap"}),
    [](const auto& info) { return info.param.name; });

TEST(read_png, reads_a_file_on_disk_as_the_same_bytes_in_memory) {
    const test::temp_dir dir;
    const stored_picture s = store({"rgb_8_interlaced", PNG_COLOR_TYPE_RGB, 8, true}, 24, 16);
    const std::vector<std::uint8_t> png = encode_png(s.form, 24, 16, s.samples);
    test::write_file(dir / "in.png", png);
    bitmap image;
    std::ostringstream messages;
    ASSERT_EQ(read_bitmap(dir / "in.png", image, messages), 0) << messages.str();
    EXPECT_EQ(image.pixels, read_bytes(png).image.pixels);

    // 32768 rows declared and 8 given: the image data ends early, in a file long enough (its
    // palette comes first) to hold them as far as its size tells.
    const stored_picture short_rows = store({"palette_8", PNG_COLOR_TYPE_PALETTE, 8}, 16, 8);
    std::vector<std::uint8_t> too_few_rows = encode_png(short_rows.form, 16, 8, short_rows.samples);
    put_be32(too_few_rows, 20, 32768);
    fix_crc(too_few_rows, 8);
    const std::pair<std::vector<std::uint8_t>, const char*> failures[] = {
        {std::vector<std::uint8_t>(png.begin(), png.end() - 20), "\nFile is truncated"},
        {empty_png(16384, 16384), "\nFile is truncated"},
        {too_few_rows, "\nBroken PNG file"}};
    for (const auto& [file, message] : failures) {
        test::write_file(dir / "bad.png", file);
        std::ostringstream bad_messages;
        EXPECT_EQ(read_bitmap(dir / "bad.png", image, bad_messages), 1);
        EXPECT_EQ(bad_messages.str(), message);
        EXPECT_EQ(read_bytes(file).messages, message);
    }
}

// As a picture file (grit's reading): palette files, and gray ones of up to 8 bits without a
// tRNS chunk, keep their indices and table; the others come whole, every pixel kept.
TEST(read_png, reads_the_indices_of_indexed_files_and_every_pixel_of_the_others) {
    const test::temp_dir dir;
    const color_case cases[] = {
        {"palette_1", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette_2_interlaced", PNG_COLOR_TYPE_PALETTE, 2, true},
        {"palette_4_trns", PNG_COLOR_TYPE_PALETTE, 4, false, true},
        {"palette_8", PNG_COLOR_TYPE_PALETTE, 8},
        {"gray_4", PNG_COLOR_TYPE_GRAY, 4},
        {"gray_8_trns", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"rgb_16_interlaced", PNG_COLOR_TYPE_RGB, 16, true},
    };
    for (const color_case& c : cases) {
        SCOPED_TRACE(c.name);
        const stored_picture s = store(c, 29, 19);
        test::write_file(dir / "in.png", encode_png(s.form, 29, 19, s.samples));
        picture_file file;
        std::ostringstream messages;
        ASSERT_EQ(read_picture_file(dir / "in.png", file, messages), 0);
        EXPECT_EQ(messages.str(), "") << "no cropping notice";
        const bool indexed = c.color_type == PNG_COLOR_TYPE_PALETTE ||
                             (c.color_type == PNG_COLOR_TYPE_GRAY && !c.transparency);
        ASSERT_EQ(file.indexed, indexed);
        if (!indexed) {
            EXPECT_EQ(file.color_picture.info_header.biWidth, 29);
            EXPECT_EQ(file.color_picture.info_header.biHeight, 19);
            continue;
        }
        const indexed_bitmap& b = file.indexed_picture;
        EXPECT_EQ(b.width, 29);
        EXPECT_EQ(b.height, 19);
        EXPECT_EQ(b.bit_count, c.bit_depth);
        EXPECT_EQ(b.has_transparency, c.transparency);
        EXPECT_EQ(b.gray, c.color_type == PNG_COLOR_TYPE_GRAY);
        ASSERT_EQ(b.indices.size(), s.samples.size());
        for (std::size_t i = 0; i < b.indices.size(); ++i)
            ASSERT_EQ(b.indices[i], s.samples[i]) << i;
        if (c.color_type == PNG_COLOR_TYPE_PALETTE) {
            ASSERT_EQ(b.palette.size(), s.form.palette.size());
            for (std::size_t i = 0; i < b.palette.size(); ++i)
                EXPECT_EQ(b.palette[i], (color8{s.form.palette[i].red, s.form.palette[i].green,
                                                s.form.palette[i].blue}));
        } else {
            ASSERT_EQ(b.palette.size(), 16u);
            EXPECT_EQ(b.palette[15], (color8{255, 255, 255}));
            EXPECT_EQ(b.palette[1], (color8{17, 17, 17}));
        }
    }
}

// The example picture as an interlaced PNG written by libpng, and as the README's PNG written
// by another encoder (tools/write_png.py).
TEST(read_png, a_whole_run_writes_the_bytes_of_the_same_picture_in_a_bmp) {
    const test::temp_dir dir;
    const std::string example = std::string(VARDEL_EXAMPLES_DIR) + "/screen24.bmp";
    bitmap image;
    std::ostringstream ignored;
    ASSERT_EQ(read_bitmap(example, image, ignored), 0);
    const int w = image.info_header.biWidth, h = image.info_header.biHeight;
    const std::size_t stride = row_stride_for(w, 24);
    std::vector<std::uint16_t> samples;
    for (int y = h - 1; y >= 0; --y) // from the top row, red first
        for (int x = 0; x < w; ++x)
            for (int c = 2; c >= 0; --c)
                samples.push_back(
                    image.pixels[static_cast<std::size_t>(y) * stride +
                                 3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c)]);
    png_form f;
    f.interlaced = true;
    test::write_file(dir / "screen24.png", encode_png(f, w, h, samples));

    const std::vector<std::vector<std::string>> modes = {{"-r", "16", "0"}, {"16", "0"}};
    for (const std::vector<std::string>& mode : modes) {
        const std::pair<std::string, std::string> runs[] = {
            {example, "from_bmp"},
            {dir / "screen24.png", "from_png"},
            {std::string(VARDEL_DOCS_DIR) + "/screen24.png", "from_readme_png"}};
        for (const auto& [picture, out_file] : runs) {
            std::vector<std::string> args = mode;
            args.push_back(picture);
            args.push_back(dir / out_file);
            std::vector<std::string_view> views(args.begin(), args.end());
            std::ostringstream out;
            ASSERT_EQ(run_vardel(views, out), 0) << out.str();
            EXPECT_EQ(out.str(), "");
        }
        for (const char* extension :
             mode[0] == "-r" ? std::vector{".gfx", ".map", ".pal"} : std::vector{".bmp"}) {
            const auto from_bmp = test::read_file(dir / (std::string("from_bmp") + extension));
            EXPECT_EQ(test::read_file(dir / (std::string("from_png") + extension)), from_bmp)
                << extension;
            EXPECT_EQ(test::read_file(dir / (std::string("from_readme_png") + extension)), from_bmp)
                << extension;
        }
    }
}

// A picture with alpha gives the same layer from a PNG (alpha channel or tRNS) as from the
// 32-bit bitmap of the same picture: the hidden colors count for nothing.
TEST(read_png, a_picture_with_alpha_makes_the_layer_of_its_32_bit_bmp) {
    const test::temp_dir dir;
    const test::picture p = test::noise_picture(24, 16, 7);
    std::vector<std::uint8_t> alpha;
    std::vector<std::uint16_t> rgba, palette_indices;
    png_form rgba_form, palette_form;
    rgba_form.color_type = PNG_COLOR_TYPE_RGBA;
    palette_form.color_type = PNG_COLOR_TYPE_PALETTE;
    palette_form.palette_alpha = {0}; // entry 0 transparent
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool clear = (x + 2 * y) % 7 == 0 || x < 8;
            alpha.push_back(clear ? 0 : 255);
            const test::rgb8 c = p.at(x, y);
            rgba.insert(rgba.end(),
                        {c.red, c.green, c.blue, static_cast<std::uint16_t>(alpha.back())});
            // Opaque pixels of the palette picture take one of 15 grays.
            const auto index = static_cast<std::uint16_t>(clear ? 0 : 1 + (c.red + x) % 15);
            palette_indices.push_back(index);
        }
    for (int i = 0; i < 16; ++i) {
        const auto level = static_cast<std::uint8_t>(17 * i);
        palette_form.palette.push_back({level, level, level});
    }
    const test::picture grays = test::make_picture(24, 16, [&](int x, int y) {
        return palette_form.palette[palette_indices[static_cast<std::size_t>(y * 24 + x)]];
    });
    const std::tuple<std::vector<std::uint8_t>, std::vector<std::uint8_t>> pairs[] = {
        {encode_png(rgba_form, 24, 16, rgba), test::encode_bmp32(p, alpha)},
        {encode_png(palette_form, 24, 16, palette_indices), test::encode_bmp32(grays, alpha)}};
    for (const auto& [png, bmp] : pairs) {
        test::write_file(dir / "in.png", png);
        test::write_file(dir / "in.bmp", bmp);
        for (const char* in : {"in.png", "in.bmp"})
            ASSERT_EQ(test::run_in_process({"-r", "2", "8", dir / in, dir / in}).status, 0);
        for (const char* extension : {".gfx", ".map", ".pal"})
            EXPECT_EQ(test::read_file(dir / "in.png" += extension),
                      test::read_file(dir / "in.bmp" += extension))
                << extension;
    }
}

} // namespace
} // namespace vardel
