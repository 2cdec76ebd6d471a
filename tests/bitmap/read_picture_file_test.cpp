// Picture files as they are stored: BMPs of 1, 2, 4 and 8 bits keep their indices and table, in
// either row order, run-length coded or not; cropping a picture to a part of it.
#include "bitmap/bitmap.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardel {
namespace {

// A BMP of `bits` (1, 2, 4 or 8) per pixel, rows from the top stored top-down when `top_down`,
// with a table of `entries` colors (biClrUsed), entry i (i, 2i, 3i).
std::vector<std::uint8_t> encode_indexed_bmp(int width, int height, int bits, int entries,
                                             bool top_down,
                                             const std::vector<std::uint8_t>& indices) {
    // Rounds a row up to whole 32-bit words, as BMP rows are stored: 13 pixels at 4 bits are 52
    // bits, so (52 + 31) / 32 * 4 gives 8 bytes.
    const int stride = (width * bits + 31) / 32 * 4;
    std::vector<std::uint8_t> b;
    // Appends low byte first, so 0x4D42 lands as 0x42, 0x4D ("BM"). No field is placed by offset:
    // the calls below must stay in header order and keep their widths, or every later field
    // shifts.
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(entries);
    put(0x4D42, 2);
    put(offset + static_cast<std::uint32_t>(stride * height), 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    // A negative height is how a BMP marks rows stored from the top.
    put(static_cast<std::uint32_t>(top_down ? -height : height), 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(bits), 2);
    put(0, 4);
    put(static_cast<std::uint32_t>(stride * height), 4);
    put(0, 4); // resolution
    put(0, 4);
    put(static_cast<std::uint32_t>(entries), 4);
    put(0, 4);
    // Blue goes in the lowest byte because a table entry is stored blue, green, red, zero: entry 1
    // becomes the bytes 3, 2, 1, 0.
    for (int i = 0; i < entries; ++i)
        put(static_cast<std::uint32_t>(3 * i << 0 | 2 * i << 8 | i << 16), 4);
    for (int r = 0; r < height; ++r) {
        // `r` counts rows as stored and `y` as pictured: bottom-up, the first row written is the
        // last of `indices`.
        const int y = top_down ? r : height - 1 - r;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            // The leftmost pixel takes the high bits: at 2 bits, x = 5 starts at bit 10, so byte
            // 1, shifted left by 4. Nothing is masked, so an index must be below 1 << bits or it
            // spills into its neighbors.
            row[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(
                indices[static_cast<std::size_t>(y * width + x)] << (8 - bits - bit % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

TEST(read_picture_file, keeps_the_indices_and_table_of_indexed_bmps) {
    const test::temp_dir dir;
    for (const int bits : {1, 2, 4, 8})
        for (const bool top_down : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (top_down ? " bits, top-down" : " bits"));
            std::vector<std::uint8_t> indices;
            // At 8 bits some indices lie past the 100 table entries, such as 106 at i = 15, and
            // must still come back unchanged.
            for (int i = 0; i < 13 * 5; ++i)
                indices.push_back(static_cast<std::uint8_t>((i * 7 + i / 13) % (1 << bits)));
            const int entries = bits == 8 ? 100 : 1 << bits;
            test::write_file(dir / "in.bmp",
                             encode_indexed_bmp(13, 5, bits, entries, top_down, indices));
            picture_file file;
            std::ostringstream messages;
            ASSERT_EQ(read_picture_file(dir / "in.bmp", file, messages), 0) << messages.str();
            ASSERT_TRUE(file.indexed);
            const indexed_bitmap& b = file.indexed_picture;
            EXPECT_EQ(b.width, 13);
            EXPECT_EQ(b.height, 5);
            EXPECT_EQ(b.bit_count, bits);
            EXPECT_EQ(b.indices, indices);
            ASSERT_EQ(b.palette.size(), static_cast<std::size_t>(entries));
            // Entry 1 has three different channels, so a swap of red and blue would show; it
            // exists even in the two-color table.
            EXPECT_EQ(b.palette[1], (color8{1, 2, 3}));
        }
    // Run-length coded (BI_RLE4): each row a run of indices 10 and 11 in turn, the top one 2
    // and 3, and the end.
    std::vector<std::uint8_t> bmp =
        encode_indexed_bmp(8, 8, 4, 16, false, std::vector<std::uint8_t>(64));
    // Keeps the headers and table and drops the plain rows, so the stream starts at the pixel
    // offset already written.
    bmp.resize(14 + 40 + 4 * 16);
    // The stream draws from the bottom, so row 7 is the top one. A count of 8 with 0xAB draws 10,
    // 11 four times over, and 0, 0 ends the line.
    for (int row = 0; row < 8; ++row)
        bmp.insert(bmp.end(), {8, static_cast<std::uint8_t>(row < 7 ? 0xAB : 0x23), 0, 0});
    bmp.insert(bmp.end(), {0, 1});
    // Low byte of biCompression, 16 bytes into the info header that starts at byte 14.
    bmp[30] = 2;
    test::write_file(dir / "rle.bmp", bmp);
    picture_file rle;
    std::ostringstream said;
    ASSERT_EQ(read_picture_file(dir / "rle.bmp", rle, said), 0) << said.str();
    ASSERT_TRUE(rle.indexed);
    EXPECT_EQ(rle.indexed_picture.bit_count, 4);
    std::vector<std::uint8_t> expected;
    // Indices are expected from the top, so the row coded last comes first here.
    for (int i = 0; i < 64; ++i)
        expected.push_back(static_cast<std::uint8_t>(i < 8 ? 2 + i % 2 : 10 + i % 2));
    EXPECT_EQ(rle.indexed_picture.indices, expected);
    EXPECT_EQ(rle.indexed_picture.palette.size(), 16u);
    // Cut short: refused.
    std::vector<std::uint8_t> indices(64, 1);
    bmp = encode_indexed_bmp(8, 8, 4, 16, false, indices);
    // Eight pixels at 4 bits fill 4 bytes with no padding, so this removes one whole row of
    // pixels.
    test::write_file(dir / "short.bmp", {bmp.begin(), bmp.end() - 4});
    for (const auto& [name, message] :
         {std::pair{"short.bmp", "\nFile is truncated"}, {"none.bmp", "\nFile not found"}}) {
        picture_file file;
        std::ostringstream messages;
        EXPECT_EQ(read_picture_file(dir / name, file, messages), 1);
        EXPECT_EQ(messages.str(), message);
    }
}

TEST(crop_bitmap, cuts_the_part_from_the_top_left) {
    // Each pixel carries its own column and row, so a crop taken from the wrong place cannot
    // match.
    const test::picture whole = test::make_picture(21, 11, [](int x, int y) {
        return test::rgb8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7};
    });
    const test::read_outcome read = test::read_bytes(test::encode_bmp24(whole));
    ASSERT_EQ(read.status, 0);
    const bitmap part = crop_bitmap(read.image, 3, 2, 9, 5);
    const test::picture expected =
        test::make_picture(9, 5, [&](int x, int y) { return whole.at(x + 3, y + 2); });
    // The expected part goes through the same encoder and reader, so both sides have the reader's
    // row order and padding.
    EXPECT_EQ(part.pixels, test::read_bytes(test::encode_bmp24(expected)).image.pixels);
    EXPECT_EQ(part.info_header.biWidth, 9);
    EXPECT_EQ(part.info_header.biHeight, 5);
}

} // namespace
} // namespace vardel
