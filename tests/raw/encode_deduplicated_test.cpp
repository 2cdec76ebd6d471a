#include "raw/raw.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace vardel {
namespace {

tile_indices make_tile(const std::function<int(int x, int y)>& slot) {
    tile_indices tile{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile[static_cast<std::size_t>(y * 8 + x)] = static_cast<std::uint8_t>(slot(x, y));
    return tile;
}

// An "F" of slot 3 with a dot of slot 7 below its right: no mirror of it equals it.
const tile_indices letter_f = make_tile([](int x, int y) {
    if (x == 6 && y == 6) return 7;
    return (x == 1 && y >= 1 && y <= 6) || (y == 1 && x <= 5 && x >= 1) ||
                   (y == 3 && x >= 1 && x <= 4)
               ? 3
               : 0;
});

// The tile as it looks mirrored left-right and/or top-bottom.
tile_indices mirrored(const tile_indices& tile, bool left_right, bool top_bottom) {
    return make_tile([&](int x, int y) {
        return tile[static_cast<std::size_t>((top_bottom ? 7 - y : y) * 8 +
                                             (left_right ? 7 - x : x))];
    });
}

std::vector<std::uint32_t> map_of(const std::vector<std::uint8_t>& map) {
    std::vector<std::uint32_t> entries;
    for (std::size_t at = 0; at < map.size(); at += 2) entries.push_back(test::le16(map, at));
    return entries;
}

std::vector<std::uint32_t> map_entries(const raw_data& raw) { return map_of(raw.map); }

std::vector<std::uint8_t> gfx_of(const std::vector<tile_indices>& tiles, int pal_slots) {
    std::vector<std::uint8_t> gfx;
    for (const tile_indices& tile : tiles) append_tile_bytes(gfx, tile, pal_slots);
    return gfx;
}

deduplicated_raw encode(const std::vector<tile_indices>& tiles, int pal_slots,
                        const std::vector<std::uint8_t>& groups) {
    std::size_t pal_cnt = 1;
    for (const std::uint8_t g : groups) pal_cnt = std::max<std::size_t>(pal_cnt, g + 1u);
    const std::vector<palette> pals(pal_cnt, palette(static_cast<std::size_t>(pal_slots)));
    return encode_deduplicated({{groups, pals}, tiles}, pal_slots);
}

struct dedup_case {
    const char* what;
    int pal_slots;
    std::vector<tile_indices> tiles;
    std::vector<std::uint8_t> groups;
    std::vector<tile_indices> kept; // the .gfx tiles, in order
    std::vector<std::uint32_t> map;
};

TEST(encode_deduplicated, stores_equal_and_mirrored_tiles_once) {
    const tile_indices f = letter_f, f_h = mirrored(f, true, false), f_v = mirrored(f, false, true),
                       f_hv = mirrored(f, true, true);
    // Not a mirror of the F: the F turned a quarter, and the F with one pixel changed.
    const tile_indices f_turned =
        make_tile([&](int x, int y) { return f[static_cast<std::size_t>(x * 8 + y)]; });
    tile_indices f_changed = f;
    f_changed[63] = 1;
    // Symmetric tiles: the same left-right, the same top-bottom, and the same both ways.
    const tile_indices rows = make_tile([](int, int y) { return y; });
    const tile_indices columns = make_tile([](int x, int) { return x + 8; });
    const tile_indices flat = make_tile([](int, int) { return 5; });
    // The same turned half way: mirrored left-right it equals itself mirrored top-bottom.
    const tile_indices diagonal = make_tile([](int x, int y) { return x == y ? 1 : 0; });
    const dedup_case cases[] = {
        {"a repeated tile", 16, {f, f, f, f}, {0, 1, 2, 0}, {f}, {0x0000, 0x1000, 0x2000, 0x0000}},
        {"a repeated tile, 8-bit", 64, {f, f, f}, {1, 1, 1}, {f}, {0, 0, 0}},
        {"the three mirrors",
         16,
         {f, f_h, f_v, f_hv},
         {0, 1, 2, 3},
         {f},
         {0x0000, 0x1400, 0x2800, 0x3C00}},
        {"the three mirrors, 4 slots",
         4,
         {f, f_h, f_v, f_hv},
         {0, 0, 0, 0},
         {f},
         {0x000, 0x400, 0x800, 0xC00}},
        {"the three mirrors, 8-bit",
         64,
         {f, f_h, f_v, f_hv},
         {1, 1, 1, 1},
         {f},
         {0x000, 0x400, 0x800, 0xC00}},
        {"the first seen is kept",
         16,
         {f_h, f, f_hv, f_v},
         {0, 0, 0, 0},
         {f_h},
         {0x000, 0x400, 0x800, 0xC00}},
        {"no mirror of another",
         16,
         {f, f_turned, f_changed, f_h, f_turned, f_changed},
         {0, 0, 0, 0, 0, 0},
         {f, f_turned, f_changed},
         {0, 1, 2, 0x400, 1, 2}},
        {"symmetric tiles take the first flip that matches",
         16,
         {rows, mirrored(rows, true, false), mirrored(rows, true, true), columns,
          mirrored(columns, false, true), mirrored(columns, true, true), flat,
          mirrored(flat, true, true)},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {rows, columns, flat},
         {0, 0, 0x800, 1, 1, 0x401, 2, 2}},
        {"left-right before top-bottom",
         16,
         {diagonal, mirrored(diagonal, true, false), mirrored(diagonal, false, true)},
         {0, 0, 0},
         {diagonal},
         {0, 0x400, 0x400}},
        {"groups share in the 4-bit layout",
         16,
         {f, f, f_h},
         {0, 1, 1},
         {f},
         {0x0000, 0x1000, 0x1400}},
        {"only one group shares in the 8-bit layout",
         32,
         {f, f, f_h, f_v},
         {0, 1, 1, 0},
         {f, f},
         {0, 1, 0x401, 0x800}},
        {"no tiles", 16, {}, {}, {}, {}},
    };
    for (const dedup_case& c : cases) {
        SCOPED_TRACE(c.what);
        const deduplicated_raw dedup = encode(c.tiles, c.pal_slots, c.groups);
        EXPECT_EQ(dedup.kept_tiles, c.kept.size());
        EXPECT_EQ(dedup.raw.gfx, gfx_of(c.kept, c.pal_slots));
        EXPECT_EQ(map_entries(dedup.raw), c.map);
    }
}

// Tile k: a mark in the top-left corner that no mirror keeps there, and the bits of k inside.
tile_indices numbered_tile(std::size_t k) {
    return make_tile([k](int x, int y) {
        if (x == 0 || x == 7 || y == 0 || y == 7) return x == 0 && y == 0 ? 2 : 1;
        return static_cast<int>(k >> ((y - 1) * 6 + (x - 1)) & 1) + 1;
    });
}

TEST(encode_deduplicated, counts_distinct_tiles_beyond_what_a_map_addresses) {
    std::vector<tile_indices> tiles;
    for (std::size_t k = 0; k < 1500; ++k) tiles.push_back(numbered_tile(k));
    for (std::size_t k = 0; k < 1500; k += 7)
        tiles.push_back(mirrored(numbered_tile(k), k % 2 == 1, k % 3 == 1));
    const deduplicated_raw dedup = encode(tiles, 16, std::vector<std::uint8_t>(tiles.size(), 0));
    EXPECT_EQ(dedup.kept_tiles, 1500u);
    EXPECT_EQ(dedup.raw.gfx.size(), 1500u * 32);
    ASSERT_EQ(dedup.raw.map.size(), tiles.size() * 2);
    // Below tile 1024 the entries still name the tile and its flips.
    EXPECT_EQ(test::le16(dedup.raw.map, 2 * 1023), 1023u);
    EXPECT_EQ(test::le16(dedup.raw.map, 2 * (1500 + 1)), 7u | 0xC00);  // tile 7 mirrored both ways
    EXPECT_EQ(test::le16(dedup.raw.map, 2 * (1500 + 3)), 21u | 0x400); // tile 21 left-right
    EXPECT_EQ(test::le16(dedup.raw.map, 2 * (1500 + 4)), 28u | 0x800); // tile 28 top-bottom
}

TEST(encode_deduplicated, pads_each_4_bit_palette_to_a_bank_of_16) {
    const std::vector<palette> pals{{{2, 4, 6}, {8, 10, 12}}, {{14, 16, 18}, {20, 22, 24}}};
    const raw_data raw = encode_deduplicated({{{}, pals}, {}}, 2).raw;
    ASSERT_EQ(raw.pal.size(), 2u * 16 * 2);
    EXPECT_EQ(test::le16(raw.pal, 2 * 0), gba_color(pals[0][0]));
    EXPECT_EQ(test::le16(raw.pal, 2 * 1), gba_color(pals[0][1]));
    EXPECT_EQ(test::le16(raw.pal, 2 * 16), gba_color(pals[1][0]));
    EXPECT_EQ(test::le16(raw.pal, 2 * 17), gba_color(pals[1][1]));
    for (const std::size_t padding : {2u, 15u, 18u, 31u})
        EXPECT_EQ(test::le16(raw.pal, 2 * padding), 0u);
    // With 16 slots, and in the 8-bit layout, the palettes are the same as without sharing.
    for (const int pal_slots : {16, 17, 128}) {
        std::vector<palette> full(2, palette(static_cast<std::size_t>(pal_slots)));
        for (std::size_t s = 0; s < full[1].size(); ++s)
            full[1][s] = {static_cast<std::uint8_t>(s % 64), 1, 2};
        EXPECT_EQ(encode_deduplicated({{{}, full}, {}}, pal_slots).raw.pal,
                  encode_raw({{{}, full}, {}}, pal_slots).pal);
    }
}

// Several pictures in one tile set: a tile of a later picture equal to a kept one, or to its
// mirror, takes that one, and every map numbers from the first tile.
TEST(encode_shared_tiles, keeps_each_distinct_tile_of_all_pictures_once) {
    tile_indices a{}, b{};
    a[0] = 1;  // a mark in the top-left corner
    b[63] = 1; // the same mark mirrored both ways
    tile_indices c{};
    c[5] = 2;
    const std::vector<tile_indices> first{a, c}, second{b, c, a};
    const std::vector<std::uint8_t> groups_first{0, 1}, groups_second{1, 0, 0};
    const std::vector<palette> palettes(2, palette(16));
    const std::vector<converted_tiles> pictures{{{groups_first, palettes}, first},
                                                {{groups_second, palettes}, second}};
    layer_settings layers;
    layers.first_tile = 10;
    layers.first_palette = 2;
    const shared_raw raw = encode_shared_tiles(pictures, 16, layers);
    EXPECT_EQ(raw.kept_tiles, 2u);
    EXPECT_EQ(raw.gfx, gfx_of({a, c}, 16));
    ASSERT_EQ(raw.maps.size(), 2u);
    EXPECT_EQ(map_of(raw.maps[0]), (std::vector<std::uint32_t>{0x200A, 0x300B}));
    EXPECT_EQ(map_of(raw.maps[1]),
              (std::vector<std::uint32_t>{0x300A | map_flip_h | map_flip_v, 0x200B, 0x200A}));
    EXPECT_EQ(raw.pal.size(), 2u * 16 * 2);
}

} // namespace
} // namespace vardel
