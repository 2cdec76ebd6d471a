// The consoles' rules as --target takes them: their levels, layouts, stored tiles and previews.
#include "support/fixtures.h"
#include "target/target.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

TEST(console_levels, stand_for_each_step_by_what_the_console_shows) {
    // Every 6-bit level snaps to the level of the console's step that shows it best, which the
    // encoders' cut gives back; the step's level is the console level's bits repeated below, 0
    // and 63 at the ends, and no level lies nearer another step's.
    for (const int bits : {3, 4, 5})
        for (int level = 0; level < 64; ++level) {
            const auto l = static_cast<std::uint8_t>(level);
            const std::uint8_t snapped = snap_level(l, bits);
            EXPECT_EQ(cut_level(snapped, bits), console_level(l, bits));
            EXPECT_EQ(console_level(snapped, bits), console_level(l, bits));
            if (bits == 5) continue; // the GBA's: the top 5 bits, both 6-bit levels of a pair
            const int to = snapped - level;
            for (int v = 0; v < 1 << bits; ++v) {
                const int other = level_of_step(v, bits) - level;
                EXPECT_LE(to * to, other * other) << bits << " bits, level " << level;
            }
        }
    EXPECT_EQ(console_level(7, 3), 1); // its top bits would say 0, 9 lies nearer
    EXPECT_EQ(console_level(4, 3), 0);
    EXPECT_EQ(console_level(59, 3), 7);
    EXPECT_EQ(console_level(63, 5), 31);
    EXPECT_EQ(console_level(33, 5), 16);
    EXPECT_EQ(level_of_step(7, 3), 63);
    EXPECT_EQ(level_of_step(3, 3), 27); // 9 a step, as the PC Engine's 36 in 8 bits
    EXPECT_EQ(level_of_step(15, 4), 63);
    EXPECT_EQ(level_of_step(5, 4), 21);  // 4.25 a step, as the WonderSwan's 17 in 8 bits
    EXPECT_EQ(level_of_step(31, 5), 62); // the GBA's even levels
    EXPECT_EQ(level_of_step(16, 5), 32);
}

TEST(console_levels, widen_as_the_emulators_show_them) {
    const struct {
        console c;
        std::uint8_t level, shown;
    } cases[] = {
        {console::pce, 7, 252},   {console::pce, 1, 36},   {console::md, 7, 238},
        {console::md, 3, 102},    {console::wsc, 15, 255}, {console::wsc, 4, 68},
        {console::snes, 31, 255}, {console::gbc, 16, 132}, {console::nds, 1, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widen_console_level(rules_for(c.c), c.level), c.shown)
            << rules_for(c.c).title << " level " << int{c.level};
}

TEST(console_layouts, take_the_palettes_their_hardware_has) {
    const struct {
        console c;
        int slots, bits_per_pixel, palettes, stride;
    } cases[] = {
        {console::snes, 4, 2, 8, 4},     {console::snes, 16, 4, 8, 16},
        {console::snes, 256, 8, 1, 256}, {console::snes, 100, 8, 1, 100},
        {console::gbc, 4, 2, 8, 4},      {console::gbc, 3, 2, 8, 4},
        {console::gbc, 5, 0, 8, 5},      {console::pce, 16, 4, 16, 16},
        {console::pce, 17, 0, 16, 17},   {console::wsc, 8, 4, 16, 16},
        {console::md, 16, 4, 4, 16},     {console::nds, 16, 4, 16, 16},
        {console::nds, 200, 8, 16, 256}, {console::gba, 17, 8, 1, 17},
    };
    for (const auto& c : cases) {
        const console_rules& r = rules_for(c.c);
        SCOPED_TRACE(std::string(r.title) + ", " + std::to_string(c.slots) + " slots");
        EXPECT_EQ(bits_per_pixel_for(r, c.slots), c.bits_per_pixel);
        EXPECT_EQ(palettes_for(r, c.slots), c.palettes);
        if (c.bits_per_pixel != 0) {
            EXPECT_EQ(palette_stride_for(r, c.slots), c.stride);
        }
    }
    for (const console_rules* r :
         {find_console("gba"), find_console("nds"), find_console("snes"), find_console("gbc"),
          find_console("pce"), find_console("wsc"), find_console("md")})
        ASSERT_NE(r, nullptr);
    EXPECT_EQ(find_console("GBA"), nullptr);
    EXPECT_EQ(find_console(""), nullptr);
}

// Four tiles: an asymmetric one, it mirrored left-right, it again in another palette, and a
// tile of its own.
converted_tiles mirrored_tiles() {
    tile_indices a{}, b{};
    for (std::size_t o = 0; o < pixels_per_tile; ++o) {
        a[o] = static_cast<std::uint8_t>(o % 5 == 0 ? o % 4 : 0);
        b[o] = 3;
    }
    tile_indices mirrored{};
    for (std::size_t o = 0; o < pixels_per_tile; ++o) mirrored[o] = a[flipped_offset(o, 1)];
    return {{{0, 0, 1, 0}, {palette(4), palette(4)}}, {a, mirrored, a, b}};
}

TEST(store_tiles, shares_equal_and_mirrored_tiles_as_the_map_allows) {
    const converted_tiles picture = mirrored_tiles();
    const struct {
        const char* what;
        tile_storing how;
        std::vector<std::uint32_t> tiles;
        std::vector<bool> flipped;
        std::size_t stored;
    } cases[] = {
        {"every tile", {false, true, true, 0, 0}, {0, 1, 2, 3}, {false, false, false, false}, 4},
        {"distinct ones", {true, true, true, 0, 0}, {0, 0, 0, 1}, {false, true, false, false}, 2},
        {"no flips (PC Engine)",
         {true, false, true, 0, 0},
         {0, 1, 0, 2},
         {false, false, false, false},
         3},
        {"a map without palettes",
         {true, true, false, 0, 0},
         {0, 0, 1, 2},
         {false, true, false, false},
         3},
        {"from tile 300, palette 2",
         {true, true, true, 300, 2},
         {300, 300, 300, 301},
         {false, true, false, false},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stored_tiles store;
        const std::vector<map_cell> cells = store_tiles(picture, c.how, store);
        ASSERT_EQ(cells.size(), 4u);
        EXPECT_EQ(store.tiles.size(), c.stored);
        for (std::size_t t = 0; t < cells.size(); ++t) {
            EXPECT_EQ(cells[t].tile, c.tiles[t]) << "cell " << t;
            EXPECT_EQ(cells[t].flip_h, c.flipped[t]) << "cell " << t;
            EXPECT_FALSE(cells[t].flip_v);
            EXPECT_EQ(cells[t].palette, c.how.first_palette + picture.groups.tile_groups[t]);
        }
    }
}

TEST(console_preview, shows_slot_zero_and_the_levels_as_the_console_does) {
    // Two tiles of one slot each, slot 0 in the second palette: the console shows the backdrop
    // there (the first palette's slot 0), but the Game Boy Color the palette's own color.
    const converted_tiles picture{{{0, 1}, {{{63, 0, 0}, {0, 0, 0}}, {{0, 63, 0}, {0, 0, 0}}}},
                                  {tile_indices{}, tile_indices{}}};
    const auto color_of_second_tile = [&](console c) {
        const std::vector<std::uint8_t> bmp =
            encode_console_preview(rules_for(c), picture, 2, 1, 2, 0);
        const test::decoded_output shown = test::decode_output_bmp(bmp, 2);
        return shown.colors[8]; // the first pixel of the second tile: 5-bit blue, green, red
    };
    EXPECT_EQ(color_of_second_tile(console::snes), 31u << 10);
    EXPECT_EQ(color_of_second_tile(console::pce), 31u << 10);
    EXPECT_EQ(color_of_second_tile(console::gbc), 31u << 5);
    // The Mega Drive's 7 shows as mednafen's 238, a 5-bit 29.
    EXPECT_EQ(color_of_second_tile(console::md), 29u << 10);
}

TEST(console_preview, holds_more_palettes_than_a_color_table_in_24_bits) {
    // Sixteen palettes of 256 colors, the DS's extended ones: each tile its own palette.
    converted_tiles picture;
    for (int g = 0; g < 16; ++g) {
        palette p(256);
        p[1] = {static_cast<std::uint8_t>(4 * g), 0, 63};
        picture.groups.palette_set.push_back(p);
        picture.groups.tile_groups.push_back(static_cast<std::uint8_t>(g));
        tile_indices tile;
        tile.fill(1);
        picture.index_tiles.push_back(tile);
    }
    const std::vector<std::uint8_t> bmp =
        encode_console_preview(rules_for(console::nds), picture, 16, 1, 256, 0);
    ASSERT_EQ(bmp.size(), 54u + 16 * 64 * 3);
    EXPECT_EQ(test::le16(bmp, 28), 24u);
    // The bottom row's first pixel of tile 5: blue 20 (6 bits), a 5-bit 10 widened to 82.
    const std::size_t at = 54 + 3 * (5 * 8);
    EXPECT_EQ(bmp[at], 82);
    EXPECT_EQ(bmp[at + 2], 255);
}

} // namespace
} // namespace vardel
