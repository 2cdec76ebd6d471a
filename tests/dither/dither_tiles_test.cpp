#include "dither/dither.h"

#include <gtest/gtest.h>

#include <random>

namespace vardel {
namespace {

TEST(dither_distance, weighs_red_and_blue_by_the_blue_mean) {
    // Adjusted levels 18, 42, 10 against two slots: 8 + 16 + 11 and 74 + 16 + 11.
    const adjusted_color a{18, 42, 10};
    EXPECT_EQ(dither_distance(a, {16, 40, 12}), 35);
    EXPECT_EQ(dither_distance(a, {24, 44, 8}), 101);
    // A negative blue sum rounds toward minus infinity: mean -4, so 508 * 49 >> 8 = 97.
    EXPECT_EQ(dither_distance({-7, 0, 0}, {0, 0, 0}), 97);
}

TEST(find_nearest_slot, keeps_the_lowest_slot_on_a_tie) {
    palette pal(16, color6{63, 63, 63});
    pal[1] = {16, 40, 12};
    pal[2] = {24, 40, 8};
    EXPECT_EQ(dither_distance({20, 40, 10}, pal[1]), 44);
    EXPECT_EQ(dither_distance({20, 40, 10}, pal[2]), 44);
    EXPECT_EQ(find_nearest_slot({20, 40, 10}, pal, 0), 1);
}

TEST(find_nearest_slot, never_picks_the_transparent_slot_in_the_16_color_layout) {
    palette pal(16, color6{0, 63, 0});
    pal[0] = transparent_color;
    EXPECT_EQ(find_nearest_slot({63, 0, 63}, pal, 0), 1);
    EXPECT_EQ(find_nearest_slot({63, 0, 63}, pal, 16), 0);
}

TEST(find_nearest_slot, searches_every_slot_of_a_256_color_palette) {
    palette pal(256, color6{0, 0, 0});
    pal[255] = {50, 50, 50};
    EXPECT_EQ(find_nearest_slot({50, 50, 50}, pal, 256), 255);
    EXPECT_EQ(find_nearest_slot({50, 50, 50}, pal, 1), 0);
}

// One tile row of 8x8 pixels in one palette: pixel (x, y) of the tile.
std::vector<tile_pixels> one_tile(color6 fill) {
    tile_pixels t;
    t.fill(fill);
    return {t};
}

TEST(dither_tiles, carries_the_error_right_and_wraps_the_accumulator) {
    // Pixel (0,0) = 63 takes slot 1 (40) and leaves 23: its right neighbour gets 7 * 23 = 161,
    // which wraps to -95, a correction of -6. Pixel (1,0) = 20 then reads 14 and takes black;
    // without the wrap it would read 30 and take slot 1.
    std::vector<tile_pixels> tiles = one_tile({0, 0, 0});
    tiles[0][0] = {63, 63, 63};
    tiles[0][1] = {20, 20, 20};
    const std::vector<palette> pals{{{0, 0, 0}, {40, 40, 40}}};
    const std::vector<std::uint8_t> groups{0};
    const auto index_tiles = dither_tiles(tiles, 1, 1, pals, groups, 2);
    ASSERT_EQ(index_tiles.size(), 1u);
    EXPECT_EQ(index_tiles[0][0], 1);
    EXPECT_EQ(index_tiles[0][1], 0);
}

TEST(dither_tiles, gives_every_pixel_slot_0_with_one_color) {
    const auto tiles = one_tile({30, 10, 50});
    const std::vector<palette> pals{{{0, 0, 0}}};
    const auto index_tiles = dither_tiles(tiles, 1, 1, pals, std::vector<std::uint8_t>{0}, 1);
    for (const std::uint8_t slot : index_tiles[0]) EXPECT_EQ(slot, 0);
}

TEST(dither_tiles, walks_nothing_without_tiles) {
    EXPECT_TRUE(dither_tiles({}, 0, 0, {}, {}, 0).empty());
}

// The walk written over picture coordinates with one wide accumulator per channel, to check the
// tile mapping and the edges of the real walk.
std::vector<int> dither_by_picture(const std::vector<tile_pixels>& tiles, int tiles_x, int tiles_y,
                                   const std::vector<palette>& pals,
                                   const std::vector<std::uint8_t>& groups, int pal_size) {
    const int w = tiles_x * 8, h = tiles_y * 8;
    std::vector<std::int8_t> acc(static_cast<std::size_t>(w * h * 3), 0);
    std::vector<int> slots(static_cast<std::size_t>(w * h));
    auto add = [&](int x, int y, int weight, const int (&e)[3]) {
        if (x < 0 || x >= w || y >= h) return;
        for (int c = 0; c < 3; ++c) {
            auto& a = acc[static_cast<std::size_t>((y * w + x) * 3 + c)];
            a = static_cast<std::int8_t>(a + weight * e[c]);
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int t = (y / 8) * tiles_x + x / 8;
            const color6 px = tiles[static_cast<std::size_t>(t)][static_cast<std::size_t>((y % 8) * 8 + x % 8)];
            const std::int8_t* a = &acc[static_cast<std::size_t>((y * w + x) * 3)];
            const adjusted_color adj{px.blue + (a[0] >> 4), px.green + (a[1] >> 4), px.red + (a[2] >> 4)};
            const palette& pal = pals[groups[static_cast<std::size_t>(t)]];
            const int s = find_nearest_slot(adj, pal, pal_size);
            slots[static_cast<std::size_t>(y * w + x)] = s;
            const color6 p = pal[static_cast<std::size_t>(s)];
            const int e[3] = {adj.blue - p.blue, adj.green - p.green, adj.red - p.red};
            add(x + 1, y, 7, e);
            if (x > 0) add(x - 1, y + 1, 3, e);
            add(x, y + 1, 5, e);
            add(x + 1, y + 1, 1, e);
        }
    }
    return slots;
}

TEST(dither_tiles, spreads_error_across_tile_borders_and_groups) {
    std::mt19937 random(7);
    const int tiles_x = 3, tiles_y = 2;
    std::vector<tile_pixels> tiles(6);
    for (auto& t : tiles)
        for (auto& c : t)
            c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
                 static_cast<std::uint8_t>(random() % 64)};
    std::vector<palette> pals(2, palette(16));
    for (auto& pal : pals)
        for (auto& c : pal)
            c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
                 static_cast<std::uint8_t>(random() % 64)};
    const std::vector<std::uint8_t> groups{0, 1, 1, 0, 0, 1};
    for (const int pal_size : {0, 3, 16}) {
        const auto index_tiles = dither_tiles(tiles, tiles_x, tiles_y, pals, groups, pal_size);
        const auto expected = dither_by_picture(tiles, tiles_x, tiles_y, pals, groups, pal_size);
        for (int y = 0; y < tiles_y * 8; ++y)
            for (int x = 0; x < tiles_x * 8; ++x)
                ASSERT_EQ(index_tiles[static_cast<std::size_t>((y / 8) * tiles_x + x / 8)]
                                     [static_cast<std::size_t>((y % 8) * 8 + x % 8)],
                          expected[static_cast<std::size_t>(y * tiles_x * 8 + x)])
                    << "pixel " << x << "," << y << " pal_size " << pal_size;
    }
}

} // namespace
} // namespace vardel
