#include "dither/dither.h"
#include "dither/dither_steps.h"
#include "dither/slot_search.h"
#include "reference/reference.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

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

// The slot that the program's search finds, once without and once with the slots it keeps.
std::vector<int> slots_found(const palette& pal, int pal_size, adjusted_color a) {
    std::vector<int> found;
    for (const std::size_t searches : {std::size_t{1}, std::size_t{1} << 20}) {
        slot_search search = prepare_slot_search(pal, pal_size, searches);
        found.push_back(find_slot(search, a));
        found.push_back(find_slot(search, a)); // from what it kept, where it keeps anything
    }
    return found;
}

std::vector<int> four_times(int slot) { return std::vector<int>(4, slot); }

TEST(find_slot, keeps_the_lowest_slot_on_a_tie) {
    palette pal(16, color6{63, 63, 63});
    pal[1] = {16, 40, 12};
    pal[2] = {24, 40, 8};
    EXPECT_EQ(dither_distance({20, 40, 10}, pal[1]), 44);
    EXPECT_EQ(dither_distance({20, 40, 10}, pal[2]), 44);
    EXPECT_EQ(slots_found(pal, 0, {20, 40, 10}), four_times(1));
}

TEST(find_slot, never_picks_the_transparent_slot_in_the_16_color_layout) {
    palette pal(16, color6{0, 63, 0});
    pal[0] = transparent_color;
    EXPECT_EQ(slots_found(pal, 0, {63, 0, 63}), four_times(1));
    EXPECT_EQ(slots_found(pal, 16, {63, 0, 63}), four_times(0));
}

TEST(find_slot, searches_every_slot_of_a_256_color_palette) {
    palette pal(256, color6{0, 0, 0});
    pal[255] = {50, 50, 50};
    EXPECT_EQ(slots_found(pal, 256, {50, 50, 50}), four_times(255));
    EXPECT_EQ(slots_found(pal, 1, {50, 50, 50}), four_times(0));
}

// Palettes of every size and of the kinds that make ties: random colors, a few colors repeated
// in many slots (as the palette builder repeats its last color), and colors of a tiny range.
palette random_palette(std::mt19937& random, int kind) {
    palette pal(256);
    const unsigned range = kind == 2 ? 4 : 64;
    for (color6& c : pal)
        c = {static_cast<std::uint8_t>(random() % range),
             static_cast<std::uint8_t>(random() % range),
             static_cast<std::uint8_t>(random() % range)};
    if (kind == 1)
        for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = pal[random() % (i / 4 + 1)];
    return pal;
}

adjusted_color adjusted(int index) { // 0 .. 79^3 - 1 to -8..70 in each channel
    return {index / (79 * 79) - 8, index / 79 % 79 - 8, index % 79 - 8};
}

// The search widths this processor can run: the portable one, and AVX2's where it has them.
std::vector<search_width> widths_here() {
    if (can_search_wide()) return {search_width::portable, search_width::wide};
    return {search_width::portable};
}

TEST(find_slot, finds_what_a_look_at_every_slot_finds) {
    std::mt19937 random(11);
    const int pal_sizes[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 32, 33, 64, 100, 200, 255, 256};
    for (const search_width width : widths_here()) {
        for (const int pal_size : pal_sizes) {
            for (int kind = 0; kind < 3; ++kind) {
                const palette pal = random_palette(random, kind);
                slot_search each_time = prepare_slot_search(pal, pal_size, 1);
                slot_search keeping = prepare_slot_search(pal, pal_size, 1 << 20);
                // Every adjusted color for a few palettes, a sample for the rest; each one twice,
                // so that a kept slot is read back.
                const bool every_color = kind == 0 && (pal_size == 0 || pal_size == 24);
                const int count = every_color ? 79 * 79 * 79 : 6000;
                for (int i = 0; i < 2 * count; ++i) {
                    const adjusted_color a = adjusted(
                        every_color ? i % count : static_cast<int>(random() % (79 * 79 * 79)));
                    const int expected = reference::find_nearest_slot(a, pal, pal_size);
                    ASSERT_EQ(find_slot(each_time, a, width), expected)
                        << "pal_size " << pal_size << " kind " << kind;
                    ASSERT_EQ(find_slot(keeping, a, width), expected)
                        << "pal_size " << pal_size << " kind " << kind;
                }
            }
        }
    }
}

// In the 5-bit form every corrected color lies in 0..31: all of them, for palettes of every size,
// searched each time and from the slots kept.
TEST(find_slot, finds_the_nearest_5_bit_color_as_a_look_at_every_slot_does) {
    std::mt19937 random(12);
    for (const search_width width : widths_here()) {
        for (const int pal_size : {0, 1, 2, 9, 16, 17, 33, 200, 256}) {
            for (int kind = 0; kind < 3; ++kind) {
                const palette pal = random_palette(random, kind);
                slot_search each_time =
                    prepare_slot_search(pal, pal_size, 1, dither_form::five_bit);
                slot_search keeping =
                    prepare_slot_search(pal, pal_size, 1 << 20, dither_form::five_bit);
                for (int i = 0; i < 2 * 32 * 32 * 32; ++i) {
                    const int n = i % (32 * 32 * 32);
                    const adjusted_color a{n / 1024, n / 32 % 32, n % 32};
                    const int expected = reference::find_nearest_gba_slot(a, pal, pal_size);
                    ASSERT_EQ(find_slot(each_time, a, width), expected) << "pal_size " << pal_size;
                    ASSERT_EQ(find_slot(keeping, a, width), expected) << "pal_size " << pal_size;
                }
            }
        }
    }
}

TEST(find_slot, takes_levels_beyond_the_walk_s_range_one_by_one) {
    std::mt19937 random(3);
    const palette pal = random_palette(random, 0);
    for (const int pal_size : {0, 16, 256}) {
        slot_search search = prepare_slot_search(pal, pal_size, 1 << 20);
        for (const adjusted_color a : {adjusted_color{-200, 5, 5}, adjusted_color{5, 300, 5},
                                       adjusted_color{71, 71, 71}, adjusted_color{-9, 0, 0}})
            EXPECT_EQ(find_slot(search, a), reference::find_nearest_slot(a, pal, pal_size));
    }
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
    const auto index_tiles = dither_tiles({tiles, {}, 1, 1}, {groups, pals}, 2);
    ASSERT_EQ(index_tiles.size(), 1u);
    EXPECT_EQ(index_tiles[0][0], 1);
    EXPECT_EQ(index_tiles[0][1], 0);
}

TEST(dither_tiles, gives_every_pixel_slot_0_with_one_color) {
    const auto tiles = one_tile({30, 10, 50});
    const std::vector<palette> pals{{{0, 0, 0}}};
    const auto index_tiles =
        dither_tiles({tiles, {}, 1, 1}, {std::vector<std::uint8_t>{0}, pals}, 1);
    for (const std::uint8_t slot : index_tiles[0]) EXPECT_EQ(slot, 0);
}

TEST(dither_tiles, walks_nothing_without_tiles) {
    EXPECT_TRUE(dither_tiles({{}, {}, 0, 0}, {{}, {}}, 0).empty());
}

// The walk written over picture coordinates with one wide accumulator per channel, to check the
// tile mapping and the edges of the real walk.
std::vector<int> dither_by_picture(const std::vector<tile_pixels>& tiles, int tiles_x, int tiles_y,
                                   const std::vector<palette>& pals,
                                   const std::vector<std::uint8_t>& groups, int pal_size) {
    const int w = tiles_x * 8, h = tiles_y * 8;
    std::vector<std::int8_t> acc(static_cast<std::size_t>(w * h * 3), 0);
    std::vector<int> slots(static_cast<std::size_t>(w * h));
    auto add = [&](int x, int y, int weight, const int(&e)[3]) {
        if (x < 0 || x >= w || y >= h) return;
        for (int c = 0; c < 3; ++c) {
            auto& a = acc[static_cast<std::size_t>((y * w + x) * 3 + c)];
            a = static_cast<std::int8_t>(a + weight * e[c]);
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int t = (y / 8) * tiles_x + x / 8;
            const color6 px =
                tiles[static_cast<std::size_t>(t)][static_cast<std::size_t>((y % 8) * 8 + x % 8)];
            const std::int8_t* a = &acc[static_cast<std::size_t>((y * w + x) * 3)];
            const adjusted_color adj{px.blue + (a[0] >> 4), px.green + (a[1] >> 4),
                                     px.red + (a[2] >> 4)};
            const palette& pal = pals[groups[static_cast<std::size_t>(t)]];
            const int s = reference::find_nearest_slot(adj, pal, pal_size);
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
        const auto index_tiles =
            dither_tiles({tiles, {}, tiles_x, tiles_y}, {groups, pals}, pal_size);
        const auto expected = dither_by_picture(tiles, tiles_x, tiles_y, pals, groups, pal_size);
        for (int y = 0; y < tiles_y * 8; ++y)
            for (int x = 0; x < tiles_x * 8; ++x)
                ASSERT_EQ(index_tiles[static_cast<std::size_t>((y / 8) * tiles_x + x / 8)]
                                     [static_cast<std::size_t>((y % 8) * 8 + x % 8)],
                          expected[static_cast<std::size_t>(y * tiles_x * 8 + x)])
                    << "pixel " << x << "," << y << " pal_size " << pal_size;
    }
}

// Tiles of noise around a random color each, and for every layout random palettes (some far
// from the pixels, so that accumulators wrap) with half the tiles in group 0.
struct walk_case {
    int pal_size = 0;
    std::vector<palette> pals;
    std::vector<std::uint8_t> groups;
};

std::vector<tile_pixels> noise_tiles(std::mt19937& random, std::size_t count) {
    std::vector<tile_pixels> tiles(count);
    for (auto& t : tiles) {
        const color6 base{static_cast<std::uint8_t>(random() % 48),
                          static_cast<std::uint8_t>(random() % 48),
                          static_cast<std::uint8_t>(random() % 48)};
        for (auto& c : t)
            c = {static_cast<std::uint8_t>(base.blue + random() % 16),
                 static_cast<std::uint8_t>(base.green + random() % 16),
                 static_cast<std::uint8_t>(base.red + random() % 16)};
    }
    return tiles;
}

std::vector<walk_case> walk_cases(std::mt19937& random, std::size_t tile_count) {
    std::vector<walk_case> cases;
    for (const int pal_size : {0, 1, 3, 16, 40, 256}) {
        walk_case c{pal_size, {}, {}};
        const int pal_cnt = pal_size == 0 ? 16 : 256 / pal_size;
        for (int g = 0; g < pal_cnt; ++g) {
            palette pal = random_palette(random, g % 3);
            pal.resize(static_cast<std::size_t>(slots_for_pal_size(pal_size)));
            c.pals.push_back(pal);
        }
        for (std::size_t t = 0; t < tile_count; ++t)
            c.groups.push_back(
                static_cast<std::uint8_t>(t < tile_count / 2 ? 0 : random() % pal_cnt));
        cases.push_back(std::move(c));
    }
    return cases;
}

// The walk of either form as written from its rules, every pixel looking at every slot.
std::vector<tile_indices> walk_by_the_rules(dither_form form, std::span<const tile_pixels> tiles,
                                            int tiles_x, int tiles_y, const walk_case& c,
                                            palette_layout layout,
                                            std::span<const tile_mask> masks = {}) {
    return form == dither_form::six_bit
               ? reference::dither_tiles(tiles, tiles_x, tiles_y, c.pals, c.groups, layout, masks)
               : reference::diffuse_on_gba_levels(tiles, tiles_x, tiles_y, c.pals, c.groups, layout,
                                                  masks);
}

constexpr dither_form both_forms[] = {dither_form::six_bit, dither_form::five_bit};

TEST(dither_tiles, gives_the_slots_of_the_walk_that_looks_at_every_slot) {
    std::mt19937 random(21);
    // Large enough that palettes of many slots keep the slots they find.
    const int tiles_x = 24, tiles_y = 20;
    const std::vector<tile_pixels> tiles = noise_tiles(random, tiles_x * tiles_y);
    for (const walk_case& c : walk_cases(random, tiles.size())) {
        EXPECT_EQ(dither_tiles({tiles, {}, tiles_x, tiles_y}, {c.groups, c.pals}, c.pal_size),
                  reference::dither_tiles(tiles, tiles_x, tiles_y, c.pals, c.groups, c.pal_size))
            << "pal_size " << c.pal_size;
        EXPECT_EQ(diffuse_tiles(dither_form::five_bit, {tiles, {}, tiles_x, tiles_y},
                                {c.groups, c.pals}, c.pal_size),
                  walk_by_the_rules(dither_form::five_bit, tiles, tiles_x, tiles_y, c, c.pal_size))
            << "5-bit form, pal_size " << c.pal_size;
    }
}

// From 512x512 pixels the tile rows are walked side by side on several threads, palettes that
// keep the slots they find sharing them: the slots stay those of the walk one row after the
// other.
TEST(dither_tiles, walks_rows_side_by_side_as_one_after_the_other) {
    std::mt19937 random(23);
    const int tiles_x = 80, tiles_y = 64;
    const std::vector<tile_pixels> tiles = noise_tiles(random, tiles_x * tiles_y);
    for (const walk_case& c : walk_cases(random, tiles.size())) {
        for (const dither_form form : both_forms) {
            std::vector<tile_errors> passed_on;
            const std::vector<tile_indices> walk = dither_tiles_keeping_errors(
                {tiles, {}, tiles_x, tiles_y}, {c.groups, c.pals}, c.pal_size, passed_on, form);
            EXPECT_TRUE(walk == walk_by_the_rules(form, tiles, tiles_x, tiles_y, c, c.pal_size))
                << "pal_size " << c.pal_size;
            EXPECT_TRUE(walk == diffuse_tiles(form, {tiles, {}, tiles_x, tiles_y},
                                              {c.groups, c.pals}, c.pal_size));
            // Two threads, and more than most machines give, with each search width: still
            // the same.
            for (const search_width width : widths_here())
                for (const std::size_t threads : {1u, 2u, 16u})
                    EXPECT_TRUE(walk == dither_tiles_on_threads({tiles, {}, tiles_x, tiles_y},
                                                                {c.groups, c.pals}, c.pal_size,
                                                                threads, form, width))
                        << threads << " threads, pal_size " << c.pal_size;
        }
    }
}

// Frames one below the other take nothing from the frame above: walked side by side, each on
// its own thread, they give what one after the other gives, and each frame what it gives alone.
TEST(dither_tiles, walks_frames_side_by_side_as_one_after_the_other) {
    std::mt19937 random(26);
    const int tiles_x = 80, tiles_y = 64, frame_rows = 2;
    const std::vector<tile_pixels> tiles = noise_tiles(random, tiles_x * tiles_y);
    const tiled_picture frames{tiles, {}, tiles_x, tiles_y, tiles_x * frame_rows, frame_rows};
    for (const walk_case& c : walk_cases(random, tiles.size())) {
        for (const dither_form form : both_forms) {
            const std::vector<tile_indices> walk =
                dither_tiles_on_threads(frames, {c.groups, c.pals}, c.pal_size, 1, form);
            for (const search_width width : widths_here())
                for (const std::size_t threads : {2u, 16u})
                    EXPECT_TRUE(walk == dither_tiles_on_threads(frames, {c.groups, c.pals},
                                                                c.pal_size, threads, form, width))
                        << threads << " threads, pal_size " << c.pal_size;
            // The third frame alone.
            const std::size_t first = 2 * frames.frame_tiles;
            const std::span<const tile_pixels> own(tiles.data() + first, frames.frame_tiles);
            const std::vector<std::uint8_t> own_groups(
                c.groups.begin() + first,
                c.groups.begin() + first + static_cast<std::ptrdiff_t>(frames.frame_tiles));
            EXPECT_TRUE(
                std::equal(walk.begin() + first,
                           walk.begin() + first + static_cast<std::ptrdiff_t>(frames.frame_tiles),
                           diffuse_tiles(form, {own, {}, tiles_x, frame_rows}, {own_groups, c.pals},
                                         c.pal_size)
                               .begin()));
        }
    }
}

// A tile dithered on its own, with the error that came into it from other tiles in a walk,
// comes out as the walk dithered it: the inflow is complete and the two walks agree.
TEST(dither_tile_alone, repeats_the_walk_given_the_error_that_flowed_in) {
    std::mt19937 random(22);
    for (const auto& [tiles_x, tiles_y] : {std::pair{9, 7}, std::pair{1, 1}, std::pair{3, 1}}) {
        const std::vector<tile_pixels> tiles = noise_tiles(random, tiles_x * tiles_y);
        for (const walk_case& c : walk_cases(random, tiles.size()))
            for (const dither_form form : both_forms) {
                std::vector<tile_errors> passed_on;
                const std::vector<tile_indices> walk = dither_tiles_keeping_errors(
                    {tiles, {}, tiles_x, tiles_y}, {c.groups, c.pals}, c.pal_size, passed_on, form);
                ASSERT_EQ(walk, diffuse_tiles(form, {tiles, {}, tiles_x, tiles_y},
                                              {c.groups, c.pals}, c.pal_size));
                std::vector<tile_inflow> inflow(tiles.size());
                collect_tile_inflow(tiles_x, tiles_y, passed_on, 0, inflow);
                for (std::size_t t = 0; t < tiles.size(); ++t) {
                    const palette& pal = c.pals[c.groups[t]];
                    slot_search search =
                        prepare_slot_search(pal, c.pal_size, pixels_per_tile, form);
                    ASSERT_EQ(dither_tile_alone(tiles[t], 0, inflow[t], pal, search), walk[t])
                        << tiles_x << "x" << tiles_y << " tile " << t << " pal_size " << c.pal_size;
                }
            }
    }
    // A tile alone in the picture receives nothing.
    const std::vector<tile_pixels> one = noise_tiles(random, 1);
    const std::vector<palette> pals{palette(16, color6{30, 30, 30})};
    const std::vector<std::uint8_t> groups{0};
    std::vector<tile_errors> passed_on;
    dither_tiles_keeping_errors({one, {}, 1, 1}, {groups, pals}, 0, passed_on);
    std::vector<tile_inflow> inflow(1);
    collect_tile_inflow(1, 1, passed_on, 0, inflow);
    EXPECT_EQ(inflow.front(), tile_inflow{});
}

// Transparent pixels of every kind: tiles clear all over, tiles without any, and tiles with a
// few here and there.
std::vector<tile_mask> random_masks(std::mt19937& random, std::size_t count) {
    std::vector<tile_mask> masks(count);
    for (tile_mask& m : masks) {
        const std::uint32_t kind = random() % 4;
        if (kind == 0) m = all_transparent;
        if (kind == 2)
            m = (tile_mask{random()} << 32 | random()) & (tile_mask{random()} << 32 | random());
    }
    return masks;
}

// With transparent pixels the walk gives what the walk written from the rules gives: slot 0 for
// them, no error read from them or sent into them, and slot 0 for no other pixel; the colors
// under them count for nothing.
TEST(dither_tiles, gives_transparent_pixels_slot_0_and_passes_no_error_through_them) {
    std::mt19937 random(24);
    const int tiles_x = 11, tiles_y = 9;
    std::vector<tile_pixels> tiles = noise_tiles(random, tiles_x * tiles_y);
    const std::vector<tile_mask> masks = random_masks(random, tiles.size());
    for (const walk_case& c : walk_cases(random, tiles.size())) {
        if (c.pal_size == 1) continue; // one slot leaves no color beside slot 0
        const palette_layout layout(c.pal_size, true);
        for (const dither_form form : both_forms) {
            const std::vector<tile_indices> walk =
                diffuse_tiles(form, {tiles, masks, tiles_x, tiles_y}, {c.groups, c.pals}, layout);
            ASSERT_TRUE(walk == walk_by_the_rules(form, tiles, tiles_x, tiles_y, c, layout, masks))
                << "pal_size " << c.pal_size;
            for (const search_width width : widths_here())
                ASSERT_TRUE(walk == dither_tiles_on_threads({tiles, masks, tiles_x, tiles_y},
                                                            {c.groups, c.pals}, layout, 1, form,
                                                            width));
            for (std::size_t t = 0; t < tiles.size(); ++t)
                for (std::size_t o = 0; o < pixels_per_tile; ++o)
                    ASSERT_EQ(walk[t][o] == 0, ((masks[t] >> o) & 1) != 0) << t << " " << o;
            std::vector<tile_pixels> hidden = tiles;
            for (std::size_t t = 0; t < tiles.size(); ++t)
                for (std::size_t o = 0; o < pixels_per_tile; ++o)
                    if ((masks[t] >> o) & 1) hidden[t][o] = {63, 0, static_cast<std::uint8_t>(o)};
            EXPECT_TRUE(walk == diffuse_tiles(form, {hidden, masks, tiles_x, tiles_y},
                                              {c.groups, c.pals}, layout));
            // A tile on its own, with the error that came into it, still repeats the walk.
            std::vector<tile_errors> passed_on;
            dither_tiles_keeping_errors({tiles, masks, tiles_x, tiles_y}, {c.groups, c.pals},
                                        layout, passed_on, form);
            std::vector<tile_inflow> inflow(tiles.size());
            collect_tile_inflow(tiles_x, tiles_y, passed_on, 0, inflow);
            for (std::size_t t = 0; t < tiles.size(); ++t) {
                const palette& pal = c.pals[c.groups[t]];
                slot_search search = prepare_slot_search(pal, layout, pixels_per_tile, form);
                ASSERT_EQ(dither_tile_alone(tiles[t], masks[t], inflow[t], pal, search), walk[t])
                    << t;
            }
        }
    }
}

// Pictures stacked with transparent tiles between them and beside the narrower ones: each shows
// what dithering it alone shows.
TEST(stack_pictures, dithers_each_picture_as_if_alone) {
    std::mt19937 random(25);
    std::vector<cut_picture> pictures(3);
    const std::pair<int, int> sizes[] = {{5, 3}, {8, 2}, {2, 4}};
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        cut_picture& p = pictures[i];
        std::tie(p.tiles_x, p.tiles_y) = sizes[i];
        p.tile_set = noise_tiles(random, static_cast<std::size_t>(p.tiles_x * p.tiles_y));
        if (i == 1) p.tile_masks = random_masks(random, p.tile_set.size()); // the others opaque
    }
    const picture_stack stack = stack_pictures(pictures);
    ASSERT_EQ(stack.stacked.tiles_x, 8);
    ASSERT_EQ(stack.stacked.tiles_y, 3 + 1 + 2 + 1 + 4);
    const std::vector<palette> pals{random_palette(random, 0), random_palette(random, 1)};
    const std::vector<std::uint8_t> groups(stack.stacked.tile_set.size(), 1);
    const std::vector<tile_indices> walk =
        dither_tiles({stack.stacked.tile_set, stack.stacked.tile_masks, 8, stack.stacked.tiles_y},
                     {groups, pals}, 16);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const cut_picture& p = pictures[i];
        const std::vector<tile_indices> alone =
            dither_tiles({p.tile_set, p.tile_masks, p.tiles_x, p.tiles_y},
                         {std::vector<std::uint8_t>(p.tile_set.size(), 1), pals}, 16);
        EXPECT_TRUE(
            take_from_stack(std::span(walk), 8, stack.first_rows[i], p.tiles_x, p.tiles_y) == alone)
            << i;
    }
}

} // namespace
} // namespace vardel
