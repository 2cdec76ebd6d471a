/*
 * Builds BMP files in memory byte by byte, rearranges or damages them, and checks the status, the
 * exact messages and the decoded rows and color table that come back. Valid variants are judged
 * against a plain file of the same picture: by their stored rows where both share a layout, else
 * by the tiles and transparency masks cut from them. The damaged files start from a sound 24-bit
 * one, patched at fixed header offsets. The last tests send files through a path, a sparse file
 * and a pipe, and hold the outcome to that of the same bytes read from memory.
 */
#include "bitmap/bitmap.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vardel {
namespace {

using test::read_bytes;
using test::read_outcome;

using test::rgb8;

// Writes the low `n` bytes of `v` at offset `at`, lowest byte first: 0x4D42 in 2 bytes becomes
// 0x42, 0x4D, the letters "BM". `n` must not pass 4, the width of `v`. The buffer never grows:
// at() throws for an offset beyond its end.
void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// An 8-bit file laid out as other writers do: a larger info header, a short color table,
// a gap before the pixels, or rows stored top-down.
struct layout {
    // The info header starts at byte 14 and the color table right behind it, so 40 puts the table
    // at byte 54.
    std::uint32_t header_size = 40;
    std::uint32_t table_entries = 256; // written as biClrUsed, 0 when 256
    // Zero bytes between the table and the first row; bfOffBits counts them in.
    std::uint32_t gap = 0;
    // Written as a negative height, which is how a BMP says that its first stored row is the top
    // one.
    bool top_down = false;
};

// `indices` holds width x height entries, rows from the top, whatever order the file stores them
// in. `table` may differ in length from `table_entries`: surplus colors are dropped, and entries
// without a color stay black because the buffer starts zeroed.
std::vector<std::uint8_t> encode_bmp8_as(const layout& l, int width, int height,
                                         const std::vector<std::uint8_t>& indices,
                                         const std::vector<rgb8>& table) {
    // Rows are padded to a multiple of 4 bytes: a width of 10 takes 12.
    const std::uint32_t stride = static_cast<std::uint32_t>((width + 3) & ~3);
    // With a 124-byte header, 16 entries and a gap of 20, the rows start at 14 + 124 + 64 + 20 =
    // 222.
    const std::uint32_t offset = 14 + l.header_size + 4 * l.table_entries + l.gap;
    std::vector<std::uint8_t> b(offset + stride * static_cast<std::uint32_t>(height), 0);
    put(b, 0, 0x4D42, 2);
    put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    put(b, 10, offset, 4);
    put(b, 14, l.header_size, 4);
    put(b, 18, static_cast<std::uint32_t>(width), 4);
    put(b, 22, static_cast<std::uint32_t>(l.top_down ? -height : height), 4);
    put(b, 26, 1, 2);
    put(b, 28, 8, 2);
    put(b, 46, l.table_entries == 256 ? 0 : l.table_entries, 4);
    // Each entry takes four bytes, blue first; the fourth stays 0.
    for (std::size_t i = 0; i < table.size() && i < l.table_entries; ++i) {
        const std::size_t at = 14 + l.header_size + 4 * i;
        b[at] = table[i].blue;
        b[at + 1] = table[i].green;
        b[at + 2] = table[i].red;
    }
    for (int y = 0; y < height; ++y) {
        // In a bottom-up file of 8 rows, picture row 0 goes to stored row 7; top-down, it stays
        // row 0.
        const int stored = l.top_down ? y : height - 1 - y;
        for (int x = 0; x < width; ++x)
            b[offset + static_cast<std::uint32_t>(stored) * stride +
              static_cast<std::uint32_t>(x)] = indices[static_cast<std::size_t>(y * width + x)];
    }
    return b;
}

// A small asymmetric picture: 16 colors, no two rows alike.
const std::vector<rgb8> sixteen_colors = [] {
    std::vector<rgb8> t;
    // Blue is 16i and red is i * i, equal only in entry 0, while green falls from 255 to 120. A
    // swapped channel or a shifted index therefore changes the colors.
    for (int i = 0; i < 16; ++i)
        t.push_back({static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(255 - 9 * i),
                     static_cast<std::uint8_t>(i * i)});
    return t;
}();

// Rows from the top, each value below 16 so that it has an entry in sixteen_colors. The product x
// * y makes the step between neighbors change from row to row, so mirrored or reordered rows do
// not pass for the right ones. Pixel (9, 0) is 27 % 16 = 11.
std::vector<std::uint8_t> asymmetric_indices(int width, int height) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(static_cast<std::uint8_t>((x * 3 + y * 5 + x * y) % 16));
    return indices;
}

// The picture is 9 pixels wide, so a crop is announced, yet the image keeps the ninth column: the
// rows stay as stored, and the leftover pixels are dropped only when tiles are cut.
TEST(read_bitmap, reads_a_canonical_24_bit_file_row_for_row) {
    const test::picture p = test::noise_picture(9, 8, 1);
    const read_outcome r = read_bytes(test::encode_bmp24(p));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, "\nDimensions cropped to multiples of 8");
    EXPECT_EQ(r.image.pixels.size(), 28u * 8); // 27 bytes of pixels raised to 28
    EXPECT_TRUE(r.image.color_table.empty());
    // The first stored row is the bottom row of the picture.
    EXPECT_EQ(r.image.pixels[0], p.at(0, 7).blue);
    EXPECT_EQ(r.image.pixels[2], p.at(0, 7).red);
    // The last stored row is the top of the picture; pixel 8 starts at byte 24 of it, and the next
    // byte is its green.
    EXPECT_EQ(r.image.pixels[7 * 28 + 3 * 8 + 1], p.at(8, 0).green);
}

TEST(read_bitmap, reads_a_canonical_8_bit_file_with_its_whole_table) {
    const auto indices = asymmetric_indices(10, 16);
    const read_outcome r = read_bytes(test::encode_bmp8(10, 16, indices, sixteen_colors));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, "\nDimensions cropped to multiples of 8");
    // 256 entries of 4 bytes, though sixteen_colors has only 16, so that any 8-bit index finds an
    // entry.
    ASSERT_EQ(r.image.color_table.size(), 1024u);
    EXPECT_EQ(r.image.color_table[4 * 15 + 1], sixteen_colors[15].green);
    // 10 pixels a row are padded to 12 bytes.
    EXPECT_EQ(r.image.pixels.size(), 12u * 16);
    EXPECT_EQ(r.image.pixels[12 * 15 + 9], indices[9]); // top row, last pixel
}

// The size is in whole tiles, so no crop message may appear, and each layout must end in the same
// rows and the same table as the canonical file.
TEST(read_bitmap, reads_other_layouts_as_their_canonical_twin) {
    const int w = 16, h = 8;
    const auto indices = asymmetric_indices(w, h);
    const read_outcome canonical = read_bytes(test::encode_bmp8(w, h, indices, sixteen_colors));
    ASSERT_EQ(canonical.status, 0);
    const layout layouts[] = {
        {124, 16, 20, false}, // a V5 header, a 16-entry table and a gap before the pixels
        {108, 256, 0, false}, // a V4 header
        {40, 16, 0, true},    // top-down rows
        {40, 300, 0, false},  // more entries than an 8-bit picture can use
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(testing::Message()
                     << "header " << l.header_size << ", " << l.table_entries << " entries, gap "
                     << l.gap << (l.top_down ? ", top-down" : ""));
        const read_outcome r = read_bytes(encode_bmp8_as(l, w, h, indices, sixteen_colors));
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.messages, "");
        // The height comes back positive for the top-down file too: the reader turns the rows and
        // the sign together, so later code deals with one row order only.
        EXPECT_EQ(r.image.info_header.biHeight, h);
        EXPECT_EQ(r.image.pixels, canonical.image.pixels);
        // Tables of 16 and of 300 entries must both end up like the canonical one: the short one
        // filled with black, the long one cut.
        EXPECT_EQ(r.image.color_table, canonical.image.color_table);
    }
}

// Rows stored top-down are turned back: the same tiles as the bottom-up twin, and the rows left
// over are still the bottom ones of the picture as shown.
TEST(read_bitmap, reads_a_cropped_top_down_24_bit_file_as_its_bottom_up_twin) {
    // 10 x 11 pixels hold one whole tile, leaving 2 columns and 3 rows over.
    const int w = 10, h = 11;
    // 30 bytes of pixels are padded to 32, and the rows follow 14 + 40 bytes of headers.
    const std::size_t stride = 32, start = 54;
    const test::picture p = test::noise_picture(w, h, 9);
    const auto bottom_up = test::encode_bmp24(p);
    auto top_down = bottom_up;
    // Stored row r moves to row 10 - r together with its padding, so the two files differ only in
    // row order and, after the next patch, in the sign of the height.
    for (std::size_t r = 0; r < static_cast<std::size_t>(h); ++r)
        std::copy_n(bottom_up.begin() + static_cast<std::ptrdiff_t>(start + r * stride), stride,
                    top_down.begin() + static_cast<std::ptrdiff_t>(start + (h - 1 - r) * stride));
    put(top_down, 22, static_cast<std::uint32_t>(-h), 4);
    const read_outcome twin = read_bytes(bottom_up);
    const read_outcome r = read_bytes(top_down);
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.messages, "\nDimensions cropped to multiples of 8");
    EXPECT_EQ(r.image.info_header.biHeight, h);
    EXPECT_EQ(r.image.pixels, twin.image.pixels);
    const auto tiles = cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
    ASSERT_EQ(tiles.size(), 1u);
    // Tiles hold 6-bit levels, hence the shift by 2. The tile must start at picture row 0: had the
    // crop kept the bottom rows instead, it would start at row 3.
    EXPECT_EQ(tiles[0][0].red, p.at(0, 0).red >> 2);
    EXPECT_EQ(tiles[0][63].blue, p.at(7, 7).blue >> 2);
}

// One mask a tile, with bit 8 * y + x for the pixel at (x, y) of the tile. The last argument names
// no transparent color, so only alpha counts. A picture without transparent pixels gives an empty
// list, not masks of zero.
std::vector<tile_mask> transparent_pixels_of(const read_outcome& r) {
    return cut_tile_masks(r.image.pixels, r.image.info_header, r.image.color_table, {});
}

// Every 32-bit form shows the tiles of the same picture in 24 bits; alpha below 128 is
// transparent where the file has an alpha field.
TEST(read_bitmap, reads_32_bit_files_with_their_alpha) {
    const test::picture p = test::noise_picture(16, 8, 5);
    std::vector<std::uint8_t> alpha(16 * 8, 255);
    alpha[3] = 0;             // tile 0, top row
    alpha[16 * 7 + 15] = 127; // tile 1, bottom right
    alpha[16 * 2 + 9] = 128;  // opaque
    // Index 3 is bit 3 of tile 0. Index 16 * 7 + 15 is x = 15, y = 7, so pixel (7, 7) of tile 1,
    // bit 63. The values 127 and 128 stand on either side of the threshold, so the pixel with 128
    // must not show up here.
    const std::vector<tile_mask> holes = {tile_mask{1} << 3, tile_mask{1} << 63};
    const read_outcome twin = read_bytes(test::encode_bmp24(p));
    struct form {
        const char* name;
        test::bmp32_form layout;
        bool has_alpha;
    };
    // The layouts give the header size, the compression (3 for bit fields, 6 for bit fields with
    // alpha), the masks of red, green, blue and alpha, and whether rows are top-down. Two forms
    // place the colors in other bytes than the usual blue, green, red, so a reader that ignored
    // the masks would fail on the colors.
    const form forms[] = {
        {"BI_RGB, alpha in the fourth byte", {}, true},
        {"BI_RGB, top-down", {40, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true}, true},
        {"bit fields after the header, no alpha", {40, 3, {0xFF, 0xFF00, 0xFF0000, 0}}, false},
        {"V5 header with an alpha mask", {124, 3, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}}, true},
        {"four bit fields after the header", {40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, true},
        {"fields of 10, 10, 10 and 2 bits",
         {124, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
         true},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(f.name);
        const read_outcome r = read_bytes(test::encode_bmp32(p, alpha, f.layout));
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.messages, "");
        // Rows of 32 and 24 bits a pixel cannot be compared byte for byte, so the tiles cut from
        // them are.
        EXPECT_EQ(cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table),
                  cut_tiles(twin.image.pixels, twin.image.info_header, twin.image.color_table));
        EXPECT_EQ(transparent_pixels_of(r), f.has_alpha ? holes : std::vector<tile_mask>{});
    }
}

// BI_RGB's fourth byte is the format's reserved byte, which most writers leave at 0.
TEST(read_bitmap, a_32_bit_file_whose_fourth_bytes_are_all_zero_is_opaque) {
    const test::picture p = test::noise_picture(8, 8, 6);
    const read_outcome r = read_bytes(test::encode_bmp32(p, std::vector<std::uint8_t>(64, 0)));
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_TRUE(transparent_pixels_of(r).empty());
    // A single byte that is not 0 changes the meaning of all the others, so the choice depends on
    // the whole picture and cannot be made pixel by pixel.
    std::vector<std::uint8_t> one_clear(64, 0);
    one_clear[5] = 200; // the bytes are alpha after all: 63 pixels transparent
    const read_outcome s = read_bytes(test::encode_bmp32(p, one_clear));
    EXPECT_EQ(transparent_pixels_of(s), std::vector<tile_mask>{~(tile_mask{1} << 5)});
}

TEST(read_bitmap, an_offset_into_the_table_means_the_rows_follow_it) {
    const auto indices = asymmetric_indices(8, 8);
    auto file = encode_bmp8_as({40, 16, 0, false}, 8, 8, indices, sixteen_colors);
    // The rows really start at 54 + 4 * 16 = 118. A reader that followed the offset would take the
    // 64 bytes of the table for the 64 pixels.
    put(file, 10, 54, 4); // bfOffBits pointing at the table
    const read_outcome r = read_bytes(file);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.image.pixels,
              read_bytes(test::encode_bmp8(8, 8, indices, sixteen_colors)).image.pixels);
}

TEST(read_bitmap, entries_beyond_a_short_table_are_black) {
    // Every pixel has index 200 while the table has 2 entries; the file is still read, not
    // refused.
    const auto file = encode_bmp8_as({40, 2, 0, false}, 8, 8, std::vector<std::uint8_t>(64, 200),
                                     {{10, 20, 30}, {40, 50, 60}});
    const read_outcome r = read_bytes(file);
    ASSERT_EQ(r.status, 0);
    // Byte 4 is the blue of entry 1, the last one in the file. From byte 8 on the table is filled
    // with zeros, so index 200 finds black at byte 800.
    EXPECT_EQ(r.image.color_table[4], 40);
    for (std::size_t i = 8; i < 1024; ++i) ASSERT_EQ(r.image.color_table[i], 0) << i;
}

TEST(read_bitmap, converts_a_file_missing_only_its_last_padding) {
    const test::picture p = test::noise_picture(10, 8, 2);
    auto file = test::encode_bmp24(p);
    file.resize(file.size() - 2); // 30 bytes of pixels in a 32-byte row
    const read_outcome r = read_bytes(file);
    ASSERT_EQ(r.status, 0) << r.messages;
    // The rows come back at full length although the file ends 2 bytes early. The byte checked
    // next, 29 in the last stored row, is the red of pixel 9 and the last byte the file has.
    EXPECT_EQ(r.image.pixels.size(), 32u * 8);
    EXPECT_EQ(r.image.pixels[7 * 32 + 29], p.at(9, 0).red);
}

struct failure_case {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // Changes the sound file in place, before it is read.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    // The reader's whole output, compared exactly, including the line break before each message.
    std::string messages;
    // GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
    // struct.
    friend void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }
};

class read_bitmap_failures : public testing::TestWithParam<failure_case> {};

// The sound file is 16 x 8 pixels, in whole tiles, so a crop message can come only from the
// damage.
TEST_P(read_bitmap_failures, prints_one_message_and_fails) {
    auto file = test::encode_bmp24(test::noise_picture(16, 8, 3));
    GetParam().damage(file);
    const read_outcome r = read_bytes(file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.messages, GetParam().messages);
}

// Offsets patched below: 10 is where the rows start, 14 the header size, 18 the width, 22 the
// height, 26 the planes, 28 the bits a pixel, 30 the compression, 46 the number of table entries
// and 54 the first byte after the headers. Where a file has several defects, the expected text
// also fixes which check comes first.
INSTANTIATE_TEST_SUITE_P(
    read_bitmap, read_bitmap_failures,
    testing::Values(
        failure_case{"empty_file", [](auto& f) { f.clear(); }, "\nNot a bitmap"},
        failure_case{"reversed_signature", [](auto& f) { std::swap(f[0], f[1]); },
                     "\nNot a bitmap"},
        failure_case{"only_the_signature", [](auto& f) { f.resize(2); },
                     "\nNot an 8 or 24-bit BMP"},
        failure_case{"64_bits", [](auto& f) { put(f, 28, 64, 2); }, "\nNot an 8 or 24-bit BMP"},
        failure_case{"3_bits", [](auto& f) { put(f, 28, 3, 2); }, "\nNot an 8 or 24-bit BMP"},
        failure_case{"32_bits_in_24_bit_rows", [](auto& f) { put(f, 28, 32, 2); },
                     "\nFile is truncated"},
        failure_case{"bit_fields_in_24_bits", [](auto& f) { put(f, 30, 3, 4); },
                     "\nCompressed bitmaps are not supported"},
        failure_case{"bit_fields_with_a_gap",
                     [](auto& f) {
                         // The masks fall on what were the first pixel bytes. Rows of 32 bits
                         // would no longer fit in this file either, so the masks must be checked
                         // before the length.
                         put(f, 28, 32, 2);
                         put(f, 30, 3, 4);
                         put(f, 54, 0xF0F0, 4); // red: two runs of bits
                     },
                     "\nBad bitmap bit fields"},
        // The 12-byte OS/2 header: 16-bit width and height, then planes and the bit count.
        failure_case{"os2_core_header",
                     [](auto& f) {
                         // All the fields are rewritten in the places this header has them, so the
                         // file is refused for its kind of header and not for a stray value in it.
                         put(f, 14, 12, 4);
                         put(f, 18, 16, 2);
                         put(f, 20, 8, 2);
                         put(f, 22, 1, 2);
                         put(f, 24, 24, 2);
                     },
                     "\nUnsupported bitmap header"},
        failure_case{"os2_short_header", [](auto& f) { put(f, 14, 16, 4); },
                     "\nUnsupported bitmap header"},
        failure_case{"two_planes", [](auto& f) { put(f, 26, 2, 2); },
                     "\nBad number of bitmap planes"},
        failure_case{"run_length_encoded", [](auto& f) { put(f, 30, 1, 4); },
                     "\nCompressed bitmaps are not supported"},
        failure_case{"zero_width", [](auto& f) { put(f, 18, 0, 4); }, "\nBad bitmap dimensions"},
        failure_case{"negative_width",
                     [](auto& f) { put(f, 18, static_cast<std::uint32_t>(-16), 4); },
                     "\nBad bitmap dimensions"},
        failure_case{"zero_height", [](auto& f) { put(f, 22, 0, 4); }, "\nBad bitmap dimensions"},
        failure_case{"pixels_cut_short", [](auto& f) { f.resize(f.size() - 3); },
                     "\nFile is truncated"},
        failure_case{"pixels_missing", [](auto& f) { f.resize(54); }, "\nFile is truncated"},
        failure_case{"rows_beyond_the_end", [](auto& f) { put(f, 10, 1000, 4); },
                     "\nFile is truncated"},
        failure_case{"cropped_then_truncated", [](auto& f) { put(f, 22, 9, 4); },
                     "\nDimensions cropped to multiples of 8\nFile is truncated"},
        // 16384 x 16385 pixels: one row above the limit, in a file of a few bytes.
        failure_case{"beyond_the_pixel_limit",
                     [](auto& f) {
                         // The limit is 16384 * 16384 = 268435456 pixels, and it applies to the
                         // size before the crop: cut to whole tiles, 16385 rows would be 16384 and
                         // pass. The crop message still comes first.
                         put(f, 18, 16384, 4);
                         put(f, 22, 16385, 4);
                     },
                     "\nDimensions cropped to multiples of 8\nOut of memory"},
        failure_case{"huge_table", [](auto& f) { put(f, 46, 305402420, 4); },
                     "\nFile is truncated"}),
    [](const auto& info) { return info.param.name; });

TEST(read_bitmap, accepts_a_picture_at_the_pixel_limit_before_reading_its_rows) {
    // 16384 x 16384 pixels pass the limit; the file then lacks its rows.
    auto file = test::encode_bmp24(test::noise_picture(8, 8, 4));
    // "File is truncated" instead of "Out of memory" is what shows that the limit let the size
    // through.
    put(file, 18, 16384, 4);
    put(file, 22, 16384, 4);
    EXPECT_EQ(read_bytes(file).messages, "\nFile is truncated");
}

TEST(read_bitmap, reports_a_missing_file) {
    bitmap image;
    std::ostringstream messages;
    EXPECT_EQ(read_bitmap("/nonexistent/picture.bmp", image, messages), 1);
    EXPECT_EQ(messages.str(), "\nFile not found");
}

// The counterpart of read_bytes for a file named by its path. The outcome has the same form, so
// the tests below can compare the two field by field; the image is handed back after a failure
// too.
read_outcome read_path(const std::string& path) {
    read_outcome r;
    std::ostringstream messages;
    r.status = read_bitmap(path, r.image, messages);
    r.messages = messages.str();
    return r;
}

// The file path reads forward and passes over what it skips: the outcome must not differ.
TEST(read_bitmap, reads_a_file_from_disk_as_from_memory) {
    test::temp_dir dir;
    const auto indices = asymmetric_indices(16, 8);
    // The files cover a gap to skip, a table with more entries than are used, top-down rows, and
    // ends that are missing only padding or more than that.
    const std::vector<std::uint8_t> files[] = {
        test::encode_bmp24(test::noise_picture(24, 16, 5)),
        encode_bmp8_as({124, 16, 20, false}, 16, 8, indices, sixteen_colors),
        encode_bmp8_as({40, 300, 0, true}, 16, 8, indices, sixteen_colors),
        [&] {
            auto f = test::encode_bmp24(test::noise_picture(10, 8, 6));
            f.resize(f.size() - 2);
            return f;
        }(),
        [&] {
            // The last row has 2 bytes of padding, so the third byte removed is the red of the
            // last pixel, and both ways must refuse the file.
            auto f = test::encode_bmp24(test::noise_picture(10, 8, 6));
            f.resize(f.size() - 3);
            return f;
        }(),
    };
    for (const auto& bytes : files) {
        test::write_file(dir / "in.bmp", bytes);
        const read_outcome from_disk = read_path(dir / "in.bmp");
        const read_outcome from_memory = read_bytes(bytes);
        EXPECT_EQ(from_disk.status, from_memory.status);
        EXPECT_EQ(from_disk.messages, from_memory.messages);
        // Compared for the refused file as well: a failed read must leave the same image behind
        // either way.
        EXPECT_EQ(from_disk.image.pixels, from_memory.image.pixels);
        EXPECT_EQ(from_disk.image.color_table, from_memory.image.color_table);
    }
}

// The masks lie at byte 40 of the info header whatever its size, and the rows start past both
// the header and the masks, even where bfOffBits points at the header's end. A header of 41 to
// 51 bytes, a size no format has, ends inside its masks; one of 52 to 55 inside four masks.
// From disk as from memory.
TEST(read_bitmap, reads_bit_fields_at_byte_40_of_any_header_with_the_rows_after_them) {
    test::temp_dir dir;
    const test::picture p = test::noise_picture(8, 8, 9);
    std::vector<std::uint8_t> alpha(64, 255);
    alpha[10] = 0;
    const read_outcome twin = read_bytes(test::encode_bmp24(p));
    const auto tiles_of = [](const read_outcome& r) {
        return cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
    };
    for (const std::uint32_t header_size : {40u, 41u, 46u, 51u, 52u, 55u, 56u, 108u}) {
        for (const std::uint32_t compression : {3u, 6u}) {
            for (const bool offset_at_header_end : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "header " << header_size << ", compression " << compression
                             << (offset_at_header_end ? ", bfOffBits at its end" : ""));
                // The masks put alpha in the lowest byte and the colors above it, so reading the
                // pixels in the usual order would give wrong colors and a wrong hole.
                auto file = test::encode_bmp32(
                    p, alpha, {header_size, compression, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}});
                // With a 40-byte header and compression 3, this offset is 54, while the masks take
                // bytes 54 to 65 and the rows start at 66.
                if (offset_at_header_end) put(file, 10, 14 + header_size, 4);
                test::write_file(dir / "in.bmp", file);
                // Compression 6 brings a fourth mask with any header size. Compression 3 has one
                // only if the header reaches past it, to byte 56: at 55 the alpha is ignored and
                // the picture is opaque.
                const bool has_alpha = compression == 6 || header_size >= 56;
                for (const read_outcome& r : {read_bytes(file), read_path(dir / "in.bmp")}) {
                    ASSERT_EQ(r.status, 0) << r.messages;
                    EXPECT_EQ(tiles_of(r), tiles_of(twin));
                    EXPECT_EQ(transparent_pixels_of(r), has_alpha ? std::vector{tile_mask{1} << 10}
                                                                  : std::vector<tile_mask>{});
                }
            }
        }
    }
}

// 256 MiB of nothing between the headers and the rows, stored as a sparse file: the reader seeks
// over it instead of holding it.
TEST(read_bitmap, passes_over_a_large_gap_before_the_rows) {
    test::temp_dir dir;
    const test::picture p = test::noise_picture(8, 8, 7);
    const auto canonical = test::encode_bmp24(p);
    const std::uint32_t gap_end = std::uint32_t{1} << 28;
    auto head = std::vector<std::uint8_t>(canonical.begin(), canonical.begin() + 54);
    put(head, 10, gap_end, 4);
    test::write_file(dir / "gap.bmp", head);
    // Extends the 54 bytes of headers with zeros up to the offset just written to bfOffBits.
    std::filesystem::resize_file(dir / "gap.bmp", gap_end);
    {
        // Append mode keeps the extended file and puts the rows at its end, exactly at gap_end; a
        // plain output stream would empty the file first. The block closes the stream, so the rows
        // are on disk before the reader opens the file.
        std::ofstream out(dir / "gap.bmp", std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(canonical.data() + 54),
                  static_cast<std::streamsize>(canonical.size() - 54));
    }
    const read_outcome r = read_path(dir / "gap.bmp");
    ASSERT_EQ(r.status, 0) << r.messages;
    EXPECT_EQ(r.image.pixels, read_bytes(canonical).image.pixels);
}

// A pipe has no size to check beforehand: memory grows only with the bytes that arrive.
TEST(read_bitmap, reads_from_a_pipe) {
    std::signal(SIGPIPE, SIG_IGN); // a reader that stops early must not end the test
    test::temp_dir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The headers announce 16384 x 16384 pixels, but only the rows of an 8 x 8 picture follow, so
    // the shortage shows only when the pipe runs dry.
    auto promises_a_huge_picture = test::encode_bmp24(test::noise_picture(8, 8, 8));
    put(promises_a_huge_picture, 18, 16384, 4);
    put(promises_a_huge_picture, 22, 16384, 4);
    const auto indices = asymmetric_indices(16, 8);
    const std::vector<std::uint8_t> files[] = {
        encode_bmp8_as({124, 16, 20, true}, 16, 8, indices, sixteen_colors),
        promises_a_huge_picture,
        {},
    };
    for (const auto& bytes : files) {
        // Opening a pipe waits until its other end is opened too, so writer and reader need a
        // thread each; on one thread the first open would never return.
        std::thread writer([&] {
            std::ofstream out(fifo, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        });
        const read_outcome from_pipe = read_path(fifo);
        // Joined before the next round, so that no writer is left on the pipe when the next file
        // goes through it.
        writer.join();
        const read_outcome from_memory = read_bytes(bytes);
        EXPECT_EQ(from_pipe.status, from_memory.status);
        EXPECT_EQ(from_pipe.messages, from_memory.messages);
        EXPECT_EQ(from_pipe.image.pixels, from_memory.image.pixels);
    }
}

} // namespace
} // namespace vardel
