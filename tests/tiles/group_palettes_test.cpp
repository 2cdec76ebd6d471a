#include "tiles/tile_steps.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

tile_pixels filled(color6 c) {
    tile_pixels t;
    t.fill(c);
    return t;
}

TEST(compute_tile_means, rounds_every_level_down) {
    tile_pixels half = filled({0, 63, 10});
    for (std::size_t k = 0; k < 32; ++k) half[k].blue = 1; // sum 32: mean 0
    const std::vector<tile_pixels> tiles{half, filled({63, 63, 63})};
    const auto means = compute_tile_means(tiles);
    EXPECT_EQ(means[0], (color6{0, 63, 10}));
    EXPECT_EQ(means[1], (color6{63, 63, 63}));
}

TEST(assign_tile_groups, takes_the_nearest_group_and_the_lowest_on_a_tie) {
    const std::vector<color6> groups{{0, 0, 0},  {60, 60, 60}, {12, 17, 30},
                                     {40, 0, 0}, {0, 40, 0},   {8, 23, 30}};
    // (10,20,30) is 13 from group 2 and 13 from group 5: group 2 wins.
    const std::vector<color6> means{{10, 20, 30}, {61, 59, 60}, {1, 0, 0}, {40, 2, 0}};
    const std::vector<std::uint8_t> expected{2, 1, 0, 3};
    EXPECT_EQ(assign_tile_groups(means, groups), expected);
}

TEST(assign_tile_groups, puts_every_tile_in_group_0_when_there_is_one) {
    const std::vector<color6> means{{10, 20, 30}, {63, 0, 63}};
    EXPECT_EQ(assign_tile_groups(means, std::vector<color6>{{5, 5, 5}}),
              (std::vector<std::uint8_t>{0, 0}));
}

TEST(build_group_palettes, reduces_each_group_from_the_pixels_of_its_tiles) {
    tile_pixels two_colors = filled({10, 10, 10});
    two_colors[63] = {20, 20, 20};
    const std::vector<tile_pixels> tiles{two_colors, filled({50, 0, 0}), filled({10, 10, 10})};
    const std::vector<std::uint8_t> groups{0, 1, 0};
    const auto pals = build_group_palettes(tiles, groups, 3, 4);
    ASSERT_EQ(pals.size(), 3u);
    // Group 0 has two colors; its last two slots repeat the last one.
    EXPECT_EQ(pals[0], (palette{{10, 10, 10}, {20, 20, 20}, {20, 20, 20}, {20, 20, 20}}));
    EXPECT_EQ(pals[1], (palette(4, color6{50, 0, 0})));
    EXPECT_EQ(pals[2], (palette(4, color6{}))); // no tiles: zeros
}

TEST(build_group_palettes, keeps_slot_0_transparent_in_the_16_color_layout) {
    // A pixel of the transparent color itself is reduced like any other.
    const std::vector<tile_pixels> tiles{filled(transparent_color), filled({1, 2, 3})};
    const auto pals = build_group_palettes(tiles, std::vector<std::uint8_t>{0, 0}, 2, 0);
    ASSERT_EQ(pals[0].size(), 16u);
    EXPECT_EQ(pals[0][0], transparent_color);
    EXPECT_EQ(pals[0][1], (color6{1, 2, 3}));
    for (std::size_t s = 2; s < 16; ++s) EXPECT_EQ(pals[0][s], transparent_color) << s;
    EXPECT_EQ(pals[1][0], transparent_color);
    for (std::size_t s = 1; s < 16; ++s) EXPECT_EQ(pals[1][s], (color6{})) << s;
}

// Transparent pixels take no part: a tile's mean is that of its opaque pixels, a tile without
// any stands for no group color and takes group 0, and no palette holds a hidden color.
TEST(tile_groups, leave_transparent_pixels_out) {
    tile_pixels half = filled({40, 40, 40});
    for (std::size_t k = 0; k < 32; ++k) half[k] = {63, 0, 0}; // hidden under transparency
    const tile_mask top_half = 0xFFFFFFFFu;
    const std::vector<tile_pixels> tiles{half, filled({63, 0, 0}), filled({2, 4, 6})};
    const std::vector<tile_mask> masks{top_half, all_transparent, 0};
    const std::vector<color6> means = compute_tile_means(tiles, masks);
    EXPECT_EQ(means[0], (color6{40, 40, 40}));
    EXPECT_EQ(list_shown_means(means, masks), (std::vector<color6>{{40, 40, 40}, {2, 4, 6}}));
    const std::vector<color6> group_colors{{2, 4, 6}, {40, 40, 40}};
    const std::vector<std::uint8_t> groups = assign_tile_groups(means, group_colors, masks);
    EXPECT_EQ(groups, (std::vector<std::uint8_t>{1, 0, 0}));
    // With slot 0 kept in a layout of 4 slots, the colors come from slot 1 on.
    const auto pals = build_group_palettes(tiles, groups, 2, palette_layout(4, true), masks);
    EXPECT_EQ(pals[0], (palette{transparent_color, {2, 4, 6}, {2, 4, 6}, {2, 4, 6}}));
    EXPECT_EQ(pals[1], (palette{transparent_color, {40, 40, 40}, {40, 40, 40}, {40, 40, 40}}));
}

} // namespace
} // namespace vardel
