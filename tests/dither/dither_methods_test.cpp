/*
 * Checks what dither_picture gives for each dithering method, on tiles of seeded random colors or
 * of palette colors. Ordered dithering is held to its symmetry and its mixing of two slots, and no
 * dithering to a reference search of the slots. Both are then compared with dithering single
 * tiles, which works only because neither passes anything between tiles. Diffusion does carry
 * error across tile borders, so it is compared with the whole walk of dither_tiles instead.
 */
#include "dither/dither.h"
#include "reference/reference.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vardel {
namespace {

// The offset that a flip swaps with o: offset 10 is column 2 of row 1, and both flips give 6 * 8 +
// 5 = 53. Flipping twice returns o, so the same function makes a mirrored tile and undoes it.
constexpr std::size_t flipped(std::size_t o, bool h, bool v) {
    const std::size_t x = o % 8, y = o / 8;
    return (v ? 7 - y : y) * 8 + (h ? 7 - x : x);
}

tile_pixels mirror(const tile_pixels& t, bool h, bool v) {
    tile_pixels m;
    for (std::size_t o = 0; o < 64; ++o) m[o] = t[flipped(o, h, v)];
    return m;
}

// A tile with a different color at every pixel, between the palette's colors.
tile_pixels uneven_tile(std::uint32_t seed) {
    // The standard fixes mt19937's sequence, so a seed names the same tile on every platform.
    std::mt19937 random(seed);
    tile_pixels t;
    for (color6& c : t)
        c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
             static_cast<std::uint8_t>(random() % 64)};
    return t;
}

TEST(dither_picture, ordered_keeps_equal_tiles_equal_and_mirrored_tiles_mirrored) {
    const tile_pixels t = uneven_tile(7);
    // The order matters: bit 0 of a tile's position says left-right and bit 1 top-bottom, as the
    // loop below reads them. The last tile repeats the first at another place, to show that the
    // place does not count.
    const std::vector<tile_pixels> tiles{t, mirror(t, true, false), mirror(t, false, true),
                                         mirror(t, true, true), t};
    palette pal = test::gray_palette(16);
    pal[0] = transparent_color;
    const std::vector<std::uint8_t> groups(tiles.size(), 0);
    // Palette size 0 is the 16-color layout, in which slot 0 is kept for transparent pixels. No
    // masks are given, so no pixel may take it.
    const std::vector<tile_indices> slots =
        dither_picture(dither_method::ordered, {tiles, {}, 5, 1}, {groups, {pal}}, 0);
    for (std::size_t k = 1; k < 4; ++k)
        for (std::size_t o = 0; o < 64; ++o)
            EXPECT_EQ(slots[k][o], slots[0][flipped(o, k & 1, k & 2)]) << k << " " << o;
    EXPECT_TRUE(slots[4] == slots[0]);
    for (const tile_indices& s : slots)
        EXPECT_EQ(std::count(s.begin(), s.end(), 0), 0); // slot 0 is transparent
}

TEST(dither_picture, ordered_shows_palette_colors_exactly_and_mixes_the_rest) {
    const palette pal = test::gray_palette(4); // 0, 21, 42, 63
    tile_pixels exact, between;
    for (std::size_t o = 0; o < 64; ++o) {
        // Each pixel is a palette color itself, so its slot must be o % 4, whatever the pattern
        // adds.
        exact[o] = pal[o % 4];
        between[o] = {10, 10, 10}; // about halfway from 0 to 21
    }
    const std::vector<tile_pixels> tiles{exact, between};
    const std::vector<std::uint8_t> groups{0, 0};
    const std::vector<tile_indices> ordered =
        dither_picture(dither_method::ordered, {tiles, {}, 2, 1}, {groups, {pal}}, 4);
    for (std::size_t o = 0; o < 64; ++o) EXPECT_EQ(ordered[0][o], o % 4);
    const auto darkest = std::count(ordered[1].begin(), ordered[1].end(), 0);
    // Level 10 lies 10/21 of the way to slot 1, so somewhat over half of the 64 pixels should be
    // black. The bounds leave room for the pattern's steps, and the sum below shows that slots 2
    // and 3 are not used.
    EXPECT_GT(darkest, 16);
    EXPECT_LT(darkest, 48);
    EXPECT_EQ(darkest + std::count(ordered[1].begin(), ordered[1].end(), 1), 64);
    // Without dithering the flat tile stays flat.
    const std::vector<tile_indices> nearest =
        dither_picture(dither_method::none, {tiles, {}, 2, 1}, {groups, {pal}}, 4);
    EXPECT_EQ(std::count(nearest[1].begin(), nearest[1].end(), nearest[1][0]), 64);
}

TEST(dither_picture, none_takes_each_pixel_s_nearest_slot) {
    std::mt19937 random(11);
    std::vector<palette> pals(2, palette(16));
    for (palette& pal : pals)
        for (color6& c : pal)
            c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
                 static_cast<std::uint8_t>(random() % 64)};
    std::vector<tile_pixels> tiles;
    for (std::uint32_t t = 0; t < 6; ++t) tiles.push_back(uneven_tile(t));
    const std::vector<std::uint8_t> groups{0, 1, 1, 0, 1, 0};
    // The same 16 colors in both layouts: size 0 leaves slot 0 out of the search, size 16 lets it
    // win.
    for (const int pal_size : {0, 16}) {
        const std::vector<tile_indices> slots =
            dither_picture(dither_method::none, {tiles, {}, 3, 2}, {groups, pals}, pal_size);
        // In the 5-bit form, by the plain distance of 5-bit levels.
        const std::vector<tile_indices> gba_slots =
            dither_picture({dither_method::none, dither_form::five_bit}, {tiles, {}, 3, 2},
                           {groups, pals}, pal_size);
        for (std::size_t t = 0; t < tiles.size(); ++t)
            for (std::size_t o = 0; o < 64; ++o) {
                const color6 c = tiles[t][o];
                ASSERT_EQ(slots[t][o], reference::find_nearest_slot({c.blue, c.green, c.red},
                                                                    pals[groups[t]], pal_size));
                // Halving takes 6-bit levels to 5-bit ones, rounding down: 62 and 63 both become
                // 31.
                ASSERT_EQ(gba_slots[t][o],
                          reference::find_nearest_gba_slot({c.blue / 2, c.green / 2, c.red / 2},
                                                           pals[groups[t]], pal_size));
            }
    }
}

// Large enough for the tiles to be dithered on several threads where there are cores.
TEST(dither_picture, gives_each_tile_what_it_gives_the_tile_alone) {
    std::vector<tile_pixels> tiles;
    // Seeds repeat every 97 tiles. The check below steps by 13, which shares no factor with 97, so
    // its 79 tiles all have different seeds.
    for (std::uint32_t t = 0; t < 1024; ++t) tiles.push_back(uneven_tile(t % 97));
    const std::vector<palette> pals{test::gray_palette(16), test::gray_palette(64)};
    // Each group goes with its palette's own size: palette 0 has 16 colors, palette 1 has 64.
    for (const auto& [group, pal_size] : {std::pair{0, 16}, std::pair{1, 64}}) {
        const std::vector<std::uint8_t> groups(tiles.size(), static_cast<std::uint8_t>(group));
        for (const dithering how :
             {dithering{dither_method::ordered}, dithering{dither_method::none},
              dithering{dither_method::none, dither_form::five_bit}}) {
            const std::vector<tile_indices> slots =
                dither_picture(how, {tiles, {}, 32, 32}, {groups, pals}, pal_size);
            for (std::size_t t = 0; t < tiles.size(); t += 13)
                ASSERT_TRUE(slots[t] == dither_tile(how, tiles[t], 0, pals[group], pal_size)) << t;
        }
    }
}

TEST(dither_picture, diffuses_in_the_6_bit_walk_by_default) {
    std::vector<tile_pixels> tiles;
    for (std::uint32_t t = 0; t < 6; ++t) tiles.push_back(uneven_tile(t));
    const std::vector<palette> pals{test::gray_palette(16)};
    const std::vector<std::uint8_t> groups(6, 0);
    // Only the method is named here, so the form is the default one. dither_tiles is the 6-bit
    // walk, and a 5-bit default would be measured against the wrong levels.
    EXPECT_TRUE(dither_picture(dither_method::diffusion, {tiles, {}, 3, 2}, {groups, pals}, 16) ==
                dither_tiles({tiles, {}, 3, 2}, {groups, pals}, 16));
}

} // namespace
} // namespace vardel
