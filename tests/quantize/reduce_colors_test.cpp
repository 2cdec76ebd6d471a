#include "quantize/quantize.h"

#include <gtest/gtest.h>

#include <vector>

namespace vardel {
namespace {

// Colors are written (blue, green, red).
struct reduce_case {
    const char* name;
    std::vector<color6> colors;
    std::size_t out_count;
    std::vector<color6> expected; // the entries written, in order
    friend void PrintTo(const reduce_case& c, std::ostream* os) { *os << c.name; }
};

class reduce_colors_examples : public testing::TestWithParam<reduce_case> {};

TEST_P(reduce_colors_examples, writes_the_expected_entries_and_nothing_after) {
    const reduce_case& c = GetParam();
    const color6 untouched{9, 9, 9};
    std::vector<color6> out(c.out_count, untouched);
    const std::size_t written = reduce_colors(c.colors, out);
    ASSERT_EQ(written, c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i < written)
            EXPECT_EQ(out[i], c.expected[i]) << "entry " << i;
        else
            EXPECT_EQ(out[i], untouched) << "entry " << i << " must not be written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    reduce_colors, reduce_colors_examples,
    testing::Values(
        reduce_case{"no_colors", {}, 4, {}},
        reduce_case{"one_color_repeated", {{7, 8, 9}, {7, 8, 9}, {7, 8, 9}}, 3, {{7, 8, 9}}},
        // Both colors take child 0 at bits 5, 4 and 3; at bit 2 (1,2,3) takes child 0.
        reduce_case{"interleaved_order", {{5, 5, 5}, {5, 5, 5}, {1, 2, 3}}, 4, {{1, 2, 3}, {5, 5, 5}}},
        // The root merges C, then B, and stops with A left in child 0.
        reduce_case{"partial_merge", {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}}, 2, {{0, 0, 0}, {16, 16, 0}}},
        reduce_case{"full_merge_drops_the_remainder",
                    {{0, 0, 0}, {1, 0, 0}, {63, 63, 63}},
                    2,
                    {{0, 0, 0}, {63, 63, 63}}},
        // Two depth-5 nodes of value 2: the one under root child 1 is met first.
        reduce_case{"tie_goes_to_the_node_met_first",
                    {{0, 0, 0}, {1, 0, 0}, {32, 0, 0}, {33, 0, 0}},
                    3,
                    {{0, 0, 0}, {1, 0, 0}, {32, 0, 0}}},
        reduce_case{"one_color_wanted", {{0, 0, 0}, {63, 63, 63}, {10, 20, 30}}, 1, {{24, 27, 31}}},
        reduce_case{"zero_wanted", {{1, 2, 3}}, 0, {}}),
    [](const auto& info) { return info.param.name; });

TEST(reduce_colors, each_occurrence_weighs_once_in_a_merged_average) {
    // Three of (0,0,0) and one of (4,0,0), merged into one: blue is 4 / 4 = 1, not (0 + 4) / 2.
    const std::vector<color6> colors{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}};
    std::vector<color6> out(1);
    ASSERT_EQ(reduce_colors(colors, out), 1u);
    EXPECT_EQ(out[0], (color6{1, 0, 0}));
}

TEST(reduce_colors, unmerged_colors_come_out_exactly_in_interleaved_bit_order) {
    // Red bit 5 outranks green bit 5, which outranks blue bit 5, and so on down.
    const std::vector<color6> colors{{0, 0, 32}, {0, 32, 0}, {32, 0, 0}, {63, 31, 0}, {0, 0, 1}};
    std::vector<color6> out(5);
    ASSERT_EQ(reduce_colors(colors, out), 5u);
    const std::vector<color6> expected{{0, 0, 1}, {32, 0, 0}, {63, 31, 0}, {0, 32, 0}, {0, 0, 32}};
    EXPECT_EQ(out, expected);
}

TEST(reduce_colors, gives_exactly_out_count_colors_from_many) {
    std::vector<color6> colors;
    for (int i = 0; i < 4096; ++i)
        colors.push_back({static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 64),
                          static_cast<std::uint8_t>((i * 7) % 64)});
    for (const std::size_t wanted : {1u, 2u, 15u, 16u, 255u, 256u}) {
        std::vector<color6> out(wanted);
        EXPECT_EQ(reduce_colors(colors, out), wanted);
    }
}

} // namespace
} // namespace vardel
