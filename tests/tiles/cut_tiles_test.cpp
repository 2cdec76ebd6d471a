/*
 * Checks that cut_tiles splits a bitmap into whole 8 x 8 tiles, in reading order from the
 * top-left, with levels narrowed to 6 bits. The tests encode a picture in memory, pass it through
 * the reader and cut the result, so they depend on the reader's pixel layout too.
 */
#include "bitmap/bitmap.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardel {
namespace {

using test::rgb8;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; the test goes on
// after a failed read.
bitmap read(const std::vector<std::uint8_t>& file) {
    bitmap image;
    std::ostringstream messages;
    EXPECT_EQ(read_bitmap_bytes(file, image, messages), 0);
    return image;
}

std::vector<tile_pixels> cut(const bitmap& image) {
    return cut_tiles(image.pixels, image.info_header, image.color_table);
}

color6 narrowed(rgb8 c) {
    return {static_cast<std::uint8_t>(c.blue >> 2), static_cast<std::uint8_t>(c.green >> 2),
            static_cast<std::uint8_t>(c.red >> 2)};
}

// Every pixel of every tile against the picture, read from the top-left.
void expect_tiles_show(const std::vector<tile_pixels>& tiles, int tiles_x, const test::picture& p) {
    // Only the tiles given are checked and an empty list passes, so callers assert the count
    // first.
    for (std::size_t t = 0; t < tiles.size(); ++t)
        for (int k = 0; k < 64; ++k) {
            // With 2 tiles across, pixel 10 of tile 3 is at x = 8 + 2 and y = 8 + 1.
            const int x = static_cast<int>(t % static_cast<std::size_t>(tiles_x)) * 8 + k % 8;
            const int y = static_cast<int>(t / static_cast<std::size_t>(tiles_x)) * 8 + k / 8;
            ASSERT_EQ(tiles[t][static_cast<std::size_t>(k)], narrowed(p.at(x, y)))
                << "tile " << t << " pixel " << k;
        }
}

TEST(cut_tiles, keeps_the_top_left_tiles_of_a_24_bit_picture) {
    // Sizes with leftover columns, rows or both; 7 x 9 and 9 x 7 give no tile at all.
    for (const auto& [w, h] : {std::pair{16, 16}, {10, 8}, {20, 19}, {7, 9}, {9, 7}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const test::picture p = test::noise_picture(w, h, static_cast<std::uint32_t>(w * 100 + h));
        const auto tiles = cut(read(test::encode_bmp24(p)));
        ASSERT_EQ(tiles.size(), static_cast<std::size_t>((w / 8) * (h / 8)));
        expect_tiles_show(tiles, w / 8, p);
    }
}

TEST(cut_tiles, looks_up_8_bit_pixels_in_the_table) {
    // 20 x 19: 4 tiles from the top 16 rows and left 16 columns; the rest belongs to no tile.
    const int w = 20, h = 19;
    std::vector<rgb8> table;
    for (int i = 0; i < 256; ++i)
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 7)});
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) indices.push_back(static_cast<std::uint8_t>(x * 13 + y * 29));
    const auto tiles = cut(read(test::encode_bmp8(w, h, indices, table)));
    ASSERT_EQ(tiles.size(), 4u);
    const test::picture p = test::make_picture(
        w, h, [&](int x, int y) { return table[indices[static_cast<std::size_t>(y * w + x)]]; });
    expect_tiles_show(tiles, 2, p);
}

TEST(cut_tiles, drops_the_two_low_bits_and_the_reserved_byte) {
    // Every pixel uses entry 1: blue 255, green 4 and red 3 become 63, 1 and 0 after dropping two
    // bits.
    auto file = test::encode_bmp8(8, 8, std::vector<std::uint8_t>(64, 1), {{0, 0, 0}, {255, 4, 3}});
    file[54 + 4 + 3] = 0xFF; // the reserved byte of entry 1
    const auto tiles = cut(read(file));
    EXPECT_EQ(tiles[0][0], (color6{63, 1, 0}));
}

TEST(cut_tiles, makes_no_tiles_from_a_picture_under_8_pixels) {
    // One side long enough is not enough: 64 / 8 times 7 / 8 is 8 * 0 tiles.
    EXPECT_TRUE(cut(read(test::encode_bmp24(test::noise_picture(7, 64, 1)))).empty());
    EXPECT_TRUE(cut(read(test::encode_bmp24(test::noise_picture(64, 7, 1)))).empty());
}

} // namespace
} // namespace vardel
