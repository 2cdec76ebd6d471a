/*
 * Pins the exact bytes encode_raw produces for small hand-made tile sets: pixels, map entries and
 * colors. Each test builds tiles, a group per tile and palettes, then reads the two-byte entries
 * back, entry n at byte 2 * n. The slot count picks the layout: up to 16 slots take 32 bytes a
 * tile and put the group in the map, more take 64 and leave it out.
 */
#include "raw/raw.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

// Pixels 10 and 11 share byte 10 / 2 = 5, which becomes 3 | 12 << 4 = 0xC3.
TEST(encode_raw, packs_the_left_pixel_of_a_pair_in_the_low_nibble) {
    std::vector<tile_indices> tiles(1);
    tiles[0].fill(0);
    tiles[0][10] = 3;
    tiles[0][11] = 12;
    const std::vector<palette> pals(1, palette(16));
    const raw_data raw = encode_raw({{std::vector<std::uint8_t>{0}, pals}, tiles}, 16);
    ASSERT_EQ(raw.gfx.size(), 32u);
    EXPECT_EQ(raw.gfx[5], 0xC3);
}

// An entry is tile | (group & 15) << 12. Tile 4096 with group 1 shows the parts are ORed: 0x1000 |
// 0x1000 stays 0x1000, where a sum would give 0x2000.
TEST(encode_raw, puts_the_group_above_the_tile_number_in_the_4_bit_layout) {
    struct map_case {
        int pal_slots;
        std::size_t tile;
        std::uint8_t group;
        std::uint32_t entry;
    };
    const map_case cases[] = {
        {16, 5, 2, 0x2005},  {4, 5, 2, 0x2005},     {17, 5, 2, 0x0005},
        {256, 5, 0, 0x0005}, {16, 4096, 1, 0x1000}, // the tile number runs into the group bits
        {4, 0, 17, 0x1000},                         // and a group above 15 keeps its low four bits
    };
    for (const map_case& c : cases) {
        std::vector<tile_indices> tiles(c.tile + 1, tile_indices{});
        std::vector<std::uint8_t> groups(c.tile + 1, 0);
        groups[c.tile] = c.group;
        // Group numbers index the palettes, so there must be group + 1 of them.
        const std::vector<palette> pals(static_cast<std::size_t>(c.group) + 1,
                                        palette(static_cast<std::size_t>(c.pal_slots)));
        const raw_data raw = encode_raw({{groups, pals}, tiles}, c.pal_slots);
        EXPECT_EQ(test::le16(raw.map, 2 * c.tile), c.entry)
            << "tile " << c.tile << " slots " << c.pal_slots;
        EXPECT_EQ(raw.gfx.size(), (c.tile + 1) * (c.pal_slots <= 16 ? 32u : 64u));
    }
}

// Colors are written blue, green, red, and each 6-bit level is halved: {2, 0, 0} has blue 1,
// stored as 1 << 10 = 0x0400.
TEST(encode_raw, writes_15_bit_colors_with_red_lowest) {
    const std::vector<palette> pals{{transparent_color, {62, 63, 1}}, {{0, 0, 2}, {2, 0, 0}}};
    const raw_data raw = encode_raw({{{}, pals}, {}}, 2);
    ASSERT_EQ(raw.pal.size(), 8u);
    EXPECT_EQ(test::le16(raw.pal, 0), 0x7C1Fu);
    EXPECT_EQ(test::le16(raw.pal, 2), 0x7FE0u); // 62 and 63 both give 31, 1 gives 0
    EXPECT_EQ(test::le16(raw.pal, 4), 0x0001u); // palette 1 follows at entry 2, unpadded
    EXPECT_EQ(test::le16(raw.pal, 6), 0x0400u);
    EXPECT_TRUE(raw.gfx.empty());
    EXPECT_TRUE(raw.map.empty());
}

TEST(encode_raw, stores_a_byte_per_pixel_above_16_slots) {
    std::vector<tile_indices> tiles(1);
    // The highest value is 63 * 3 = 189, still below the 200 slots.
    for (std::size_t k = 0; k < 64; ++k) tiles[0][k] = static_cast<std::uint8_t>(k * 3);
    const raw_data raw = encode_raw(
        {{std::vector<std::uint8_t>{0}, std::vector<palette>(1, palette(200))}, tiles}, 200);
    ASSERT_EQ(raw.gfx.size(), 64u);
    EXPECT_EQ(raw.gfx[63], 189);
    EXPECT_EQ(raw.pal.size(), 400u);
}

// The map numbers tiles from the first tile and banks from the first palette; the .pal holds
// the palettes alone.
TEST(encode_raw, numbers_tiles_and_banks_from_the_first_ones) {
    const std::vector<tile_indices> tiles(3, tile_indices{});
    const std::vector<std::uint8_t> groups{0, 2, 1};
    const std::vector<palette> pals(3, palette(16));
    layer_settings layers;
    layers.first_palette = 12;
    layers.first_tile = 600;
    const raw_data raw = encode_raw({{groups, pals}, tiles}, 16, layers);
    // Bank 12 + group 0 gives 0xC000; groups 2 and 1 give banks 14 and 13.
    EXPECT_EQ(test::le16(raw.map, 0), 0xC000u | 600);
    EXPECT_EQ(test::le16(raw.map, 2), 0xE000u | 601);
    EXPECT_EQ(test::le16(raw.map, 4), 0xD000u | 602);
    // Three palettes take 96 bytes, with no room left for the 12 banks before them.
    EXPECT_EQ(raw.pal.size(), 3u * 16 * 2);
    // The 8-bit layout's map has tile numbers alone.
    EXPECT_EQ(
        test::le16(
            encode_raw({{groups, std::vector<palette>(3, palette(40))}, tiles}, 40, layers).map, 2),
        601u);
}

} // namespace
} // namespace vardel
