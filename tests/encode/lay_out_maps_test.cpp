#include "common/little_endian.h"
#include "encode/encode.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace vardel {
namespace {

// A 4-bit text background's data of tiles_x by tiles_y tiles, tile t filled with slot
// 1 + t % 15 (none of them blank) and map entry t naming it.
gba_data numbered_text_data(std::int32_t tiles_x, std::int32_t tiles_y) {
    raw_data raw;
    const std::size_t count = static_cast<std::size_t>(tiles_x * tiles_y);
    for (std::size_t t = 0; t < count; ++t) {
        raw.gfx.insert(raw.gfx.end(), 32, static_cast<std::uint8_t>((1 + t % 15) * 0x11));
        write_le(raw.map, static_cast<std::uint32_t>(t), 2);
    }
    raw.pal.assign(32, 0);
    return describe_text_data(std::move(raw), 16, tiles_x, tiles_y, 1);
}

std::uint32_t entry_at(const gba_data& data, std::size_t index) {
    return test::le16(data.raw.map, index * 2);
}

TEST(lay_out_maps, picks_the_smallest_background_that_holds_the_picture) {
    const struct {
        std::int32_t tiles_x, tiles_y;
        std::optional<int> text, affine;
    } cases[] = {
        {1, 1, 0, 0},
        {16, 16, 0, 0},
        {17, 16, 0, 1},
        {30, 20, 0, 1},
        {32, 32, 0, 1},
        {33, 20, 1, 2},
        {32, 33, 2, 2},
        {64, 64, 3, 2},
        {65, 1, std::nullopt, 3},
        {1, 65, std::nullopt, 3},
        {128, 128, std::nullopt, 3},
        {129, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tiles_x) + "x" + std::to_string(c.tiles_y));
        EXPECT_EQ(text_bg_size_for(c.tiles_x, c.tiles_y), c.text);
        EXPECT_EQ(affine_bg_size_for(c.tiles_x, c.tiles_y), c.affine);
    }
}

TEST(lay_out_maps, puts_each_entry_in_its_screen_block) {
    // Blocks left to right, then top to bottom; 32 entries a row within a block.
    const struct {
        std::int32_t tiles_x, tiles_y;
        int bg_size;
        int x, y;
        std::size_t index; // where entry (x, y) lands
    } cases[] = {
        {64, 64, 3, 0, 0, 0},
        {64, 64, 3, 31, 0, 31},
        {64, 64, 3, 32, 0, 1024},
        {64, 64, 3, 0, 1, 32},
        {64, 64, 3, 33, 1, 1024 + 33},
        {64, 64, 3, 0, 32, 2048},
        {64, 64, 3, 40, 40, 3072 + 8 * 32 + 8},
        {64, 64, 3, 63, 63, 4095},
        {64, 32, 1, 32, 0, 1024},
        {64, 32, 1, 63, 31, 2047},
        {32, 64, 2, 0, 32, 1024},
        {32, 64, 2, 31, 63, 2047},
        {32, 32, 0, 5, 7, 7 * 32 + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tiles_x) + "x" + std::to_string(c.tiles_y) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        const gba_data laid = lay_out_text_map(numbered_text_data(c.tiles_x, c.tiles_y), c.bg_size);
        ASSERT_EQ(laid.raw.map.size(), static_cast<std::size_t>(c.tiles_x * c.tiles_y) * 2);
        EXPECT_EQ(entry_at(laid, c.index), static_cast<std::uint32_t>(c.y * c.tiles_x + c.x));
        EXPECT_EQ(laid.layout.tile_count, static_cast<std::size_t>(c.tiles_x * c.tiles_y))
            << "a full background needs no blank tile";
        EXPECT_EQ(laid.layout.bg_size, c.bg_size);
    }
}

TEST(lay_out_maps, fills_the_rest_of_a_text_background_with_a_blank_tile) {
    // 30x20 tiles on a 32x32 background: a blank tile after the 600, named right and below.
    gba_data laid = lay_out_text_map(numbered_text_data(30, 20), 0);
    EXPECT_EQ(laid.layout.tile_count, 601u);
    ASSERT_EQ(laid.raw.gfx.size(), 601u * 32);
    EXPECT_TRUE(std::all_of(laid.raw.gfx.end() - 32, laid.raw.gfx.end(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(entry_at(laid, 0), 0u);
    EXPECT_EQ(entry_at(laid, 29), 29u);
    EXPECT_EQ(entry_at(laid, 30), 600u);
    EXPECT_EQ(entry_at(laid, 32 + 29), 59u);
    EXPECT_EQ(entry_at(laid, 19 * 32 + 29), 599u);
    EXPECT_EQ(entry_at(laid, 20 * 32), 600u);
    EXPECT_EQ(entry_at(laid, 1023), 600u);
    EXPECT_EQ(laid.layout.map_width, 32);
    EXPECT_EQ(laid.layout.map_height, 32);

    // A tile that is blank already serves, counted from the map's first tile number.
    gba_data with_blank = numbered_text_data(30, 20);
    std::fill_n(with_blank.raw.gfx.begin() + 7 * 32, 32, 0);
    with_blank.layout.first_tile = 100;
    laid = lay_out_text_map(std::move(with_blank), 0);
    EXPECT_EQ(laid.layout.tile_count, 600u);
    EXPECT_EQ(entry_at(laid, 30), 107u);
}

// Tiles of slots given per tile, all pixels alike.
std::vector<tile_indices> flat_tiles(const std::vector<int>& slots) {
    std::vector<tile_indices> tiles;
    for (const int s : slots) {
        tile_indices t;
        t.fill(static_cast<std::uint8_t>(s));
        tiles.push_back(t);
    }
    return tiles;
}

TEST(lay_out_maps, writes_affine_tiles_as_entries_of_the_whole_color_table) {
    // Two groups of 16 slots: group 1's slot 5 is entry 21. Tile 2 equals tile 0, tile 3 is
    // tile 0 mirrored, which an affine map cannot show: it is kept apart.
    std::vector<tile_indices> tiles = flat_tiles({3, 5, 3, 3});
    tiles[0][0] = 9;
    tiles[2][0] = 9;
    tiles[3][7] = 9;
    const std::vector<palette> palettes(2, palette(16));
    const std::vector<std::uint8_t> groups = {0, 1, 0, 0};
    const gba_data kept_all = encode_affine({{groups, palettes}, tiles}, 16, 2, 2, false);
    EXPECT_EQ(kept_all.layout.tile_count, 4u);
    EXPECT_EQ(kept_all.raw.map, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(kept_all.raw.gfx[64], 21);
    EXPECT_EQ(kept_all.raw.gfx[0], 9);
    EXPECT_EQ(kept_all.raw.gfx[1], 3);
    EXPECT_EQ(kept_all.raw.pal.size(), 2u * 16 * 2);
    EXPECT_EQ(kept_all.layout.bits_per_pixel, 8);
    EXPECT_TRUE(kept_all.layout.affine);

    const gba_data once = encode_affine({{groups, palettes}, tiles}, 16, 2, 2, true);
    EXPECT_EQ(once.layout.tile_count, 3u);
    EXPECT_EQ(once.raw.map, (std::vector<std::uint8_t>{0, 1, 0, 2}));
    ASSERT_EQ(once.raw.gfx.size(), 3u * 64);
    EXPECT_EQ(once.raw.gfx[2 * 64 + 7], 9) << "the mirrored tile kept as it is";

    // On a 128x128 background (16 tiles a side) the rest names a blank tile, added as tile 3.
    const gba_data laid = lay_out_affine_map(once, 0);
    ASSERT_EQ(laid.raw.map.size(), 256u);
    EXPECT_EQ(laid.layout.tile_count, 4u);
    EXPECT_EQ(laid.raw.map[0], 0);
    EXPECT_EQ(laid.raw.map[1], 1);
    EXPECT_EQ(laid.raw.map[2], 3);
    EXPECT_EQ(laid.raw.map[16], 0);
    EXPECT_EQ(laid.raw.map[17], 2);
    EXPECT_EQ(laid.raw.map[255], 3);
}

} // namespace
} // namespace vardel
