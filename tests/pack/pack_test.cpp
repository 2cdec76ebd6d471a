#include "pack/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

namespace vardel {
namespace {

// One bit stands for each color across 64-bit words, so color 200 is bit 8 of word 3. With four
// words the colors must lie in 0 to 255. A color listed twice sets the same bit and counts once.
color_set set_of(std::initializer_list<int> colors) {
    color_set s{};
    for (const int c : colors) s[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
    return s;
}

// Every set in a bin below `bins`, and no bin with more than `capacity` colors in all.
void expect_packed(std::span<const color_set> sets, const std::vector<std::uint16_t>& bin_of,
                   int bins, int capacity) {
    ASSERT_EQ(bin_of.size(), sets.size());
    // Sets are joined by OR, so a color shared within a bin takes one place: {0, 1, 2} and {2, 3}
    // count as 4 colors, not 5.
    std::vector<color_set> joined(static_cast<std::size_t>(bins), color_set{});
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // Has to come before the bin is used as an index into `joined`; on failure the ASSERT
        // leaves this helper.
        ASSERT_LT(bin_of[s], bins);
        for (std::size_t w = 0; w < 4; ++w) joined[bin_of[s]][w] |= sets[s][w];
    }
    for (const color_set& j : joined) {
        int n = 0;
        for (const std::uint64_t w : j) n += std::popcount(w);
        EXPECT_LE(n, capacity);
    }
}

TEST(pack_color_sets, packs_sets_that_share_colors_and_refuses_what_cannot_fit) {
    struct packing_case {
        const char* name;
        std::vector<color_set> sets;
        int bins, capacity;
        bool fits;
    };
    const packing_case cases[] = {
        {"chains of shared colors",
         {set_of({0, 1, 2}), set_of({5, 6, 7}), set_of({2, 3}), set_of({7, 8}), set_of({3, 4}),
          set_of({8, 9})},
         2,
         5,
         true},
        {"two sets bridged by a third",
         {set_of({0, 1, 2, 3}), set_of({4, 5, 6, 7}), set_of({3, 4}), set_of({8, 9, 10})},
         2,
         7,
         true},
        {"sets within others",
         {set_of({1}), set_of({0, 1, 2, 3}), set_of({2, 3}), set_of({100, 200, 255})},
         2,
         4,
         true},
        {"colors of every word",
         {set_of({0, 64, 128, 192}), set_of({63, 127, 191, 255})},
         1,
         8,
         true},
        {"nothing to pack", {}, 3, 15, true},
        {"a set too large", {set_of({0, 1, 2})}, 4, 2, false},
        {"too many colors in all",
         {set_of({0, 1, 2}), set_of({3, 4, 5}), set_of({6, 7, 8})},
         2,
         4,
         false},
        {"no bins", {set_of({0})}, 0, 15, false},
    };
    for (const packing_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<std::uint16_t>> bin_of =
            pack_color_sets(c.sets, c.bins, c.capacity);
        ASSERT_EQ(bin_of.has_value(), c.fits);
        if (bin_of) expect_packed(c.sets, *bin_of, c.bins, c.capacity);
    }
}

// Sets drawn from palettes that overlap, as the tiles of art made for those palettes are: every
// one of them is packed.
TEST(pack_color_sets, packs_the_tiles_of_art_made_for_the_palettes) {
    for (const auto& [bins, capacity] :
         {std::pair{16, 15}, std::pair{4, 16}, std::pair{8, 32}, std::pair{4, 64}}) {
        for (std::uint32_t seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(std::to_string(bins) + " " + std::to_string(capacity) + " " +
                         std::to_string(seed));
            std::mt19937 random(seed);
            // The largest count in these cases is 192, within the 256 colors a set can name. For
            // 16 palettes of 15 it is 180 colors for 240 slots.
            const int colors = bins * capacity * 3 / 4; // a quarter of the slots repeat colors
            std::vector<std::vector<int>> palettes(static_cast<std::size_t>(bins));
            for (int b = 0; b < bins; ++b) {
                std::vector<int> all(static_cast<std::size_t>(colors));
                for (int c = 0; c < colors; ++c) all[static_cast<std::size_t>(c)] = c;
                // Each palette takes its own run of colors and some of any other.
                std::rotate(all.begin(), all.begin() + b * colors / bins, all.end());
                // The first capacity / 2 colors stay in place as the palette's own run. For 16
                // palettes of 15 the runs are 7 long and start 11 or 12 apart, so they do not
                // overlap; the other 8 colors come from anywhere in the rest.
                std::shuffle(all.begin() + capacity / 2, all.end(), random);
                palettes[static_cast<std::size_t>(b)].assign(all.begin(), all.begin() + capacity);
            }
            std::vector<color_set> sets;
            for (int t = 0; t < 24 * bins; ++t) {
                // A copy, so that shuffling leaves the palette as it was for later tiles. The
                // first n colors of the shuffled copy are n distinct ones, from 1 up to a full
                // palette.
                std::vector<int> pal = palettes[random() % static_cast<unsigned>(bins)];
                std::shuffle(pal.begin(), pal.end(), random);
                color_set s{};
                for (unsigned k = 0, n = 1 + random() % static_cast<unsigned>(capacity); k < n; ++k)
                    s[static_cast<std::size_t>(pal[k] / 64)] |= std::uint64_t{1} << (pal[k] % 64);
                sets.push_back(s);
            }
            const std::optional<std::vector<std::uint16_t>> bin_of =
                pack_color_sets(sets, bins, capacity);
            // Putting each tile back with the palette it was drawn from is a valid answer, so
            // these sets can never justify a refusal.
            ASSERT_TRUE(bin_of.has_value());
            expect_packed(sets, *bin_of, bins, capacity);
        }
    }
}

// A picture whose tiles each take their colors from one of `palettes`.
std::vector<tile_pixels> picture_from(const std::vector<palette>& palettes, std::size_t tiles,
                                      std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<tile_pixels> tile_set(tiles);
    for (tile_pixels& t : tile_set) {
        // Chosen once per tile, not per pixel, so that one palette can hold all colors of the
        // tile. Neither `palettes` nor a palette in it may be empty, as the remainder would divide
        // by zero.
        const palette& pal = palettes[random() % palettes.size()];
        for (color6& c : t) c = pal[random() % pal.size()];
    }
    return tile_set;
}

// Every pixel shown by its own 5-bit color, as the GBA shows it: where it shows the backdrop in
// every slot 0, palette 0's slot 0 there.
void expect_exact(std::span<const tile_pixels> tile_set, const converted_tiles& e, int pal_size) {
    ASSERT_EQ(e.index_tiles.size(), tile_set.size());
    const bool backdrop = shows_backdrop_in_slot_zero(pal_size);
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < 64; ++o) {
            const std::uint8_t slot = e.index_tiles[t][o];
            ASSERT_GE(slot, first_color_slot(pal_size));
            const std::size_t group = backdrop && slot == 0 ? 0 : e.groups.tile_groups[t];
            const color6 shown = e.groups.palette_set[group][slot];
            const color6 wanted = tile_set[t][o];
            ASSERT_EQ(shown.blue >> 1, wanted.blue >> 1);
            ASSERT_EQ(shown.green >> 1, wanted.green >> 1);
            ASSERT_EQ(shown.red >> 1, wanted.red >> 1);
        }
    for (const palette& pal : e.groups.palette_set) {
        ASSERT_EQ(pal.size(), static_cast<std::size_t>(slots_for_pal_size(pal_size)));
        if (pal_size == 0) {
            EXPECT_EQ(pal[0], transparent_color);
        }
    }
}

// Palettes made for the GBA: in 4 16 each shares its slot 0, which the GBA shows as the
// backdrop, and has 15 colors of its own.
TEST(pack_exact_palettes, shows_a_picture_made_for_the_palettes_exactly) {
    std::mt19937 random(5);
    for (const auto& [pal_cnt, pal_size] :
         {std::pair{16, 0}, std::pair{4, 16}, std::pair{1, 256}}) {
        SCOPED_TRACE(pal_size);
        std::vector<palette> palettes(static_cast<std::size_t>(pal_cnt));
        for (palette& pal : palettes) {
            for (int k = 0; k < colors_for_pal_size(pal_size); ++k)
                pal.push_back({static_cast<std::uint8_t>(random() % 64),
                               static_cast<std::uint8_t>(random() % 64),
                               static_cast<std::uint8_t>(random() % 64)});
            if (shows_backdrop_in_slot_zero(pal_size)) pal[0] = palettes[0][0];
        }
        const std::vector<tile_pixels> tile_set = picture_from(palettes, 300, 9);
        const std::optional<converted_tiles> e =
            pack_exact_palettes({tile_set, {}}, pal_cnt, pal_size);
        ASSERT_TRUE(e.has_value());
        expect_exact(tile_set, *e, pal_size);
    }
}

TEST(pack_exact_palettes, counts_colors_as_the_gba_shows_them) {
    // 30 colors of 6 bits, 15 of 5 bits: one palette of 15 holds them. The palette takes the
    // 6-bit color that most pixels have.
    tile_pixels tile;
    for (std::size_t o = 0; o < 64; ++o) {
        const auto step = static_cast<std::uint8_t>(4 * (o % 15));
        tile[o] = {step, static_cast<std::uint8_t>(step + (o % 2)), 10};
    }
    tile[63] = tile[3]; // green 13: pixels 3, 33 and 63 against 18 and 48
    const std::vector<tile_pixels> tile_set{tile};
    const std::optional<converted_tiles> e = pack_exact_palettes({tile_set, {}}, 1, 0);
    ASSERT_TRUE(e.has_value());
    expect_exact(tile_set, *e, 0);
    EXPECT_EQ(e->groups.palette_set[0][e->index_tiles[0][3]], tile[3]);
    // One color more than a palette holds.
    tile[0] = {63, 63, 63};
    EXPECT_FALSE(pack_exact_palettes({std::vector<tile_pixels>{tile}, {}}, 16, 0).has_value());
    EXPECT_TRUE(pack_exact_palettes({std::vector<tile_pixels>{tile}, {}}, 1, 16).has_value());
}

// The GBA shows palette 0's slot 0, the backdrop, for every pixel of slot 0 outside pal_size 0.
TEST(pack_exact_palettes, leaves_slot_0_to_the_backdrop_where_the_palettes_have_room) {
    std::mt19937 random(2);
    std::vector<palette> palettes(3);
    for (palette& pal : palettes)
        for (int k = 0; k < 10; ++k)
            pal.push_back({static_cast<std::uint8_t>(random() % 64),
                           static_cast<std::uint8_t>(random() % 64),
                           static_cast<std::uint8_t>(random() % 64)});
    palettes[2][4] = palettes[0][0]; // one color in two palettes
    const std::vector<tile_pixels> tile_set = picture_from(palettes, 60, 4);
    const std::optional<converted_tiles> e = pack_exact_palettes({tile_set, {}}, 3, 16);
    ASSERT_TRUE(e.has_value());
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < 64; ++o) {
            const std::uint8_t slot = e->index_tiles[t][o];
            const color6 shown =
                e->groups.palette_set[slot == 0 ? 0 : e->groups.tile_groups[t]][slot];
            ASSERT_EQ(shown.blue >> 1, tile_set[t][o].blue >> 1);
            ASSERT_EQ(shown.green >> 1, tile_set[t][o].green >> 1);
            ASSERT_EQ(shown.red >> 1, tile_set[t][o].red >> 1);
        }
}

// Two palettes of 16 colors, one of them in both: every tile shows all 16 colors of one, and the
// first palette's tiles mostly its own first color. Packed 16 a palette, the second palette
// would give slot 0 a color of its own, which the GBA shows as the first palette's most used
// color; beside the shared color as the backdrop, 15 a palette, the GBA shows every pixel.
TEST(pack_exact_palettes, packs_beside_a_backdrop_that_every_palette_shares) {
    std::mt19937 random(3);
    std::vector<palette> palettes(2);
    for (palette& pal : palettes)
        for (int k = 0; k < 16; ++k)
            pal.push_back({static_cast<std::uint8_t>(2 * (random() % 32)),
                           static_cast<std::uint8_t>(2 * (random() % 32)),
                           static_cast<std::uint8_t>(2 * (random() % 32))});
    palettes[1][7] = palettes[0][5];
    std::vector<tile_pixels> tile_set(40);
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < 64; ++o) {
            const palette& pal = palettes[t % 2];
            // The first palette's first color on the pixels beyond the 16 that show each color.
            tile_set[t][o] = o < 16 ? pal[o] : t % 2 == 0 ? pal[0] : pal[o % 16];
        }
    const std::optional<converted_tiles> e = pack_exact_palettes({tile_set, {}}, 2, 16);
    ASSERT_TRUE(e.has_value());
    expect_exact(tile_set, *e, 16);
    EXPECT_EQ(gba_color(e->groups.palette_set[0][0]), gba_color(palettes[0][5]));
    EXPECT_EQ(gba_color(e->groups.palette_set[1][0]), gba_color(palettes[0][5]));
    // 31 colors in all: without the one they share, no packing.
    palettes[1][7] = {1, 2, 3};
    for (std::size_t t = 1; t < tile_set.size(); t += 2)
        for (std::size_t o = 0; o < 64; ++o)
            if (tile_set[t][o] == palettes[0][5]) tile_set[t][o] = palettes[1][7];
    EXPECT_FALSE(pack_exact_palettes({tile_set, {}}, 2, 16).has_value());
}

// In 4 slots the GBA shows 3 colors of a palette's own beside the backdrop.
TEST(pack_exact_palettes, refuses_more_colors_than_the_palettes_hold) {
    std::vector<tile_pixels> tile_set(5);
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < 64; ++o) // 4 colors a tile, one of them in all: 16 in all
            tile_set[t][o] = o % 4 == 0 ? color6{0, 0, 62}
                                        : color6{static_cast<std::uint8_t>(2 * (o % 4)),
                                                 static_cast<std::uint8_t>(2 * t), 0};
    EXPECT_FALSE(pack_exact_palettes({tile_set, {}}, 4, 4).has_value());
    const std::optional<converted_tiles> e = pack_exact_palettes({tile_set, {}}, 5, 4);
    ASSERT_TRUE(e.has_value());
    expect_exact(tile_set, *e, 4);
}

} // namespace
} // namespace vardel
