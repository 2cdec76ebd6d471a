/*
 * Checks that merge_alike_tiles brings the count of stored tiles down to a budget, changes nothing
 * when the picture already fits, and keeps opaque pixels out of the transparent slot. The tests
 * build a shown_picture with show, which turns 6-bit pixels into palette slots without dithering,
 * hand its parts to the merge and count the distinct tiles that are left. Two tests count through
 * encode_deduplicated; the one that forbids flips and sharing across groups counts with
 * count_affine_kept instead. The pictures come from formulas or a generator with a fixed seed, so
 * the expected counts hold from run to run.
 */
#include "merge/merge.h"
#include "raw/raw.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace vardel {
namespace {

// Offsets run row by row through an 8x8 tile. Offset 9 is x 1, y 1: flipped across it becomes 1 *
// 8 + 6 = 14, and both ways 6 * 8 + 6 = 54. Applying the same flip twice gives the offset back.
constexpr std::size_t flipped(std::size_t o, bool h, bool v) {
    const std::size_t x = o % 8, y = o / 8;
    return (v ? 7 - y : y) * 8 + (h ? 7 - x : x);
}

// Works on pixels and on slot indices alike, as both are indexed by 64 offsets. Reading through
// flipped equals writing through it, because a flip is its own inverse.
template <class Tile> Tile mirror(const Tile& t, bool h, bool v) {
    Tile m;
    for (std::size_t o = 0; o < 64; ++o) m[o] = t[flipped(o, h, v)];
    return m;
}

// A picture and its tiles shown through `palettes` by their nearest slots.
struct shown_picture {
    std::vector<tile_pixels> tile_set;
    std::vector<std::uint8_t> tile_groups;
    std::vector<palette> palette_set;
    std::vector<tile_indices> index_tiles;
};

shown_picture show(std::vector<tile_pixels> tile_set, std::vector<std::uint8_t> tile_groups,
                   std::vector<palette> palette_set, int pal_size) {
    // The arguments are moved from here, so the loop must read the tiles, groups and palettes from
    // p.
    shown_picture p{std::move(tile_set), std::move(tile_groups), std::move(palette_set), {}};
    for (std::size_t t = 0; t < p.tile_set.size(); ++t)
        p.index_tiles.push_back(dither_tile(dither_method::none, p.tile_set[t], 0,
                                            p.palette_set[p.tile_groups[t]], pal_size));
    return p;
}

std::size_t count_kept(const converted_tiles& merged) {
    return encode_deduplicated(merged, 16).kept_tiles;
}

std::size_t count_kept(const shown_picture& p) {
    return count_kept({{p.tile_groups, p.palette_set}, p.index_tiles});
}

tile_pixels gradient_tile() {
    tile_pixels t;
    for (std::size_t o = 0; o < 64; ++o) {
        // The levels 0 to 63 each occur once (x 1, y 1 gives 9), so no mirror image of this tile
        // equals the tile itself.
        const auto level = static_cast<std::uint8_t>(8 * (o % 8) + (o / 8));
        t[o] = {level, level, level};
    }
    return t;
}

TEST(merge_alike_tiles, merges_the_most_alike_tiles_first_counting_flips) {
    const tile_pixels a = gradient_tile();
    tile_pixels nearly_a = a;
    // Offset 9 held level 9, so this one pixel moves far enough to take another slot of the 16
    // grays.
    nearly_a[9] = {40, 40, 40};
    tile_pixels checks;
    for (std::size_t o = 0; o < 64; ++o)
        checks[o] = ((o + o / 8) % 2) != 0 ? color6{63, 63, 63} : color6{0, 0, 0};
    const shown_picture p =
        show({a, mirror(a, true, false), nearly_a, checks, mirror(a, true, true)}, {0, 0, 0, 0, 0},
             {test::gray_palette(16)}, 16);
    // Five tiles make three: the gradient with its two mirror images, the changed gradient, and
    // the checks.
    ASSERT_EQ(count_kept(p), 3u);
    // Within the budget nothing changes.
    const converted_tiles same =
        merge_alike_tiles({p.tile_set, {}}, {{p.tile_groups, p.palette_set}, p.index_tiles}, 16,
                          dither_method::none, {3, {}});
    EXPECT_TRUE(same.index_tiles == p.index_tiles);
    EXPECT_TRUE(same.groups.palette_set == p.palette_set);
    // Two: the tile that differs by one pixel joins the gradient and its mirror images.
    const converted_tiles m =
        merge_alike_tiles({p.tile_set, {}}, {{p.tile_groups, p.palette_set}, p.index_tiles}, 16,
                          dither_method::none, {2, {}});
    EXPECT_EQ(count_kept(m), 2u);
    EXPECT_TRUE(m.index_tiles[2] == m.index_tiles[0]);
    EXPECT_TRUE(m.index_tiles[1] == mirror(m.index_tiles[0], true, false));
    EXPECT_TRUE(m.index_tiles[4] == mirror(m.index_tiles[0], true, true));
    EXPECT_TRUE(m.index_tiles[3] == p.index_tiles[3]);
    EXPECT_TRUE(m.groups.palette_set == p.palette_set);
}

// Noise in two groups whose palettes differ.
shown_picture noise_picture(std::size_t tiles, int pal_size) {
    std::mt19937 random(3);
    std::vector<tile_pixels> tile_set(tiles);
    std::vector<std::uint8_t> groups;
    for (tile_pixels& t : tile_set) {
        // The base is at most 31 and the noise adds at most 31, so a channel reaches 62 and stays
        // within the 6 bits of color6.
        const auto base = static_cast<std::uint8_t>(random() % 32);
        for (color6& c : t)
            c = {static_cast<std::uint8_t>(base + random() % 32),
                 static_cast<std::uint8_t>(base + random() % 32), base};
        groups.push_back(static_cast<std::uint8_t>(random() % 2));
    }
    palette other = test::gray_palette(slots_for_pal_size(pal_size));
    for (color6& c : other) c.red = static_cast<std::uint8_t>(63 - c.red);
    std::vector<palette> palettes{test::gray_palette(slots_for_pal_size(pal_size)), other};
    // With pal_size 0, slot 0 belongs to transparency in both palettes; the budget test relies on
    // this when it asks for slots from 1 up.
    if (pal_size == 0)
        for (palette& pal : palettes) pal[0] = transparent_color;
    return show(std::move(tile_set), std::move(groups), std::move(palettes), pal_size);
}

TEST(merge_alike_tiles, leaves_as_many_kept_tiles_as_the_budget_allows) {
    for (const dither_method method : {dither_method::diffusion, dither_method::ordered}) {
        const shown_picture p = noise_picture(200, 0);
        const converted_tiles m = merge_alike_tiles(
            {p.tile_set, {}}, {{p.tile_groups, p.palette_set}, p.index_tiles}, 0, method, {37, {}});
        EXPECT_EQ(count_kept(m), 37u);
        for (const tile_indices& t : m.index_tiles)
            for (const std::uint8_t slot : t) ASSERT_GE(slot, 1); // slot 0 is transparent
    }
}

// What an affine map shares: neither mirrored tiles nor tiles of different groups.
std::size_t count_affine_kept(const std::vector<tile_indices>& index_tiles,
                              const std::vector<std::uint8_t>& tile_groups) {
    // Group and tile are compared together, so equal indices in two groups count twice.
    std::vector<std::pair<std::uint8_t, tile_indices>> kept;
    for (std::size_t t = 0; t < index_tiles.size(); ++t)
        if (std::find(kept.begin(), kept.end(), std::pair{tile_groups[t], index_tiles[t]}) ==
            kept.end())
            kept.push_back({tile_groups[t], index_tiles[t]});
    return kept.size();
}

TEST(merge_alike_tiles, shares_only_as_the_map_allows) {
    const shown_picture p = noise_picture(120, 64);
    const converted_tiles m =
        merge_alike_tiles({p.tile_set, {}}, {{p.tile_groups, p.palette_set}, p.index_tiles}, 64,
                          dither_method::diffusion, {30, {.flips = false, .across_groups = false}});
    EXPECT_EQ(count_affine_kept(m.index_tiles, m.groups.tile_groups), 30u);
}

} // namespace
} // namespace vardel
