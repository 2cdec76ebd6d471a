#include "bitmap/bitmap.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

using test::le16;
using test::le32;

std::vector<palette> palettes_of(int pal_cnt, int pal_slots, color6 fill) {
    return std::vector<palette>(static_cast<std::size_t>(pal_cnt),
                                palette(static_cast<std::size_t>(pal_slots), fill));
}

TEST(encode_bitmap, writes_the_headers_for_two_tiles_of_two_groups) {
    std::vector<palette> pals = palettes_of(2, 16, {1, 2, 3});
    pals[0][0] = pals[1][0] = transparent_color;
    std::vector<tile_indices> tiles(2);
    tiles[0].fill(5);
    tiles[1].fill(7);
    const auto file = encode_bitmap({{std::vector<std::uint8_t>{0, 1}, pals}, tiles}, 2, 1, 16);
    ASSERT_EQ(file.size(), 1206u);
    EXPECT_EQ(le16(file, 0), 0x4D42u);
    EXPECT_EQ(le32(file, 2), 1206u);  // bfSize
    EXPECT_EQ(le32(file, 6), 0u);     // both reserved fields
    EXPECT_EQ(le32(file, 10), 1078u); // bfOffBits
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32(file, 18), 16u);
    EXPECT_EQ(le32(file, 22), 8u);
    EXPECT_EQ(le16(file, 26), 1u);
    EXPECT_EQ(le16(file, 28), 8u);
    EXPECT_EQ(le32(file, 30), 0u);
    EXPECT_EQ(le32(file, 34), 128u); // biSizeImage
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(le32(file, at), 0u) << at;
    // Entries 0 and 16 are the transparent magenta; from entry 32 on the table is empty.
    EXPECT_EQ(le32(file, 54), 0x00FF00FFu);
    EXPECT_EQ(le32(file, 54 + 4 * 16), 0x00FF00FFu);
    EXPECT_EQ(le32(file, 54 + 4 * 1), 0x000C0804u); // levels 1, 2, 3 widened to 4, 8, 12
    for (std::size_t e = 32; e < 256; ++e) ASSERT_EQ(le32(file, 54 + 4 * e), 0u) << e;
    // A pixel of group 1 is 16 + its slot.
    EXPECT_EQ(file[1078], 5);
    EXPECT_EQ(file[1078 + 8], 16 + 7);
}

TEST(encode_bitmap, widens_levels_by_repeating_their_top_bits) {
    const std::pair<std::uint8_t, std::uint8_t> levels[] = {
        {0, 0}, {1, 4}, {15, 60}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
    std::vector<palette> pals = palettes_of(1, 8, {});
    for (std::size_t i = 0; i < 8; ++i) pals[0][i] = {levels[i].first, 0, 0};
    const auto file = encode_bitmap({{{}, pals}, {}}, 0, 0, 8);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(file[54 + 4 * i], levels[i].second) << int{levels[i].first};
}

TEST(encode_bitmap, places_palette_slots_one_after_another) {
    // pal_size 4 and 3 groups: slot 3 of group 2 is entry 11 and pixel byte 11.
    std::vector<palette> pals = palettes_of(3, 4, {});
    pals[2][3] = {63, 63, 63};
    std::vector<tile_indices> tiles(1);
    tiles[0].fill(3);
    const auto file = encode_bitmap({{std::vector<std::uint8_t>{2}, pals}, tiles}, 1, 1, 4);
    EXPECT_EQ(le32(file, 54 + 4 * 11), 0x00FFFFFFu);
    EXPECT_EQ(le32(file, 54 + 4 * 12), 0u);
    EXPECT_EQ(file[1078], 11);
}

TEST(encode_bitmap, writes_the_bottom_row_first) {
    // 2 x 2 tiles, every pixel's slot telling its tile and row: tile t, row r gives 10 * t + r.
    std::vector<tile_indices> tiles(4);
    for (std::size_t t = 0; t < 4; ++t)
        for (std::size_t k = 0; k < 64; ++k)
            tiles[t][k] = static_cast<std::uint8_t>(10 * t + k / 8);
    const auto file = encode_bitmap(
        {{std::vector<std::uint8_t>(4, 0), palettes_of(1, 256, {})}, tiles}, 2, 2, 256);
    ASSERT_EQ(file.size(), 1078u + 256);
    EXPECT_EQ(file[1078], 27);            // bottom-left: tile 2, row 7
    EXPECT_EQ(file[1078 + 8], 37);        // then tile 3, row 7
    EXPECT_EQ(file[1078 + 16], 26);       // next row up
    EXPECT_EQ(file[file.size() - 9], 0);  // the top row ends with tile 0, row 0
    EXPECT_EQ(file[file.size() - 1], 10); // and then tile 1, row 0
}

TEST(encode_bitmap, writes_only_headers_and_table_without_tiles) {
    const auto file = encode_bitmap({{{}, palettes_of(1, 1, {})}, {}}, 0, 0, 1);
    EXPECT_EQ(file.size(), 1078u);
    EXPECT_EQ(le32(file, 34), 0u);
}

// Palettes numbered from a first one lie from its entry on, and the pixels name them there.
TEST(encode_bitmap, numbers_the_palettes_from_the_first_palette) {
    const std::vector<palette> pals = palettes_of(2, 8, {1, 2, 3});
    std::vector<tile_indices> tiles(2);
    tiles[0].fill(5);
    tiles[1].fill(7);
    layer_settings layers;
    layers.first_palette = 3;
    const auto file =
        encode_bitmap({{std::vector<std::uint8_t>{0, 1}, pals}, tiles}, 2, 1, 8, layers);
    for (std::size_t e = 0; e < 24; ++e) ASSERT_EQ(le32(file, 54 + 4 * e), 0u) << e;
    for (std::size_t e = 24; e < 40; ++e) ASSERT_EQ(le32(file, 54 + 4 * e), 0x000C0804u) << e;
    EXPECT_EQ(le32(file, 54 + 4 * 40), 0u);
    EXPECT_EQ(file[1078], 3 * 8 + 5);
    EXPECT_EQ(file[1078 + 8], 4 * 8 + 7);
}

} // namespace
} // namespace vardel
