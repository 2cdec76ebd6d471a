#include "quantize/quantize.h"
#include "reference/reference.h"

#include <gtest/gtest.h>

#include <random>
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
        reduce_case{
            "interleaved_order", {{5, 5, 5}, {5, 5, 5}, {1, 2, 3}}, 4, {{1, 2, 3}, {5, 5, 5}}},
        // The root merges C, then B, and stops with A left in child 0.
        reduce_case{
            "partial_merge", {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}}, 2, {{0, 0, 0}, {16, 16, 0}}},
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

// Color lists of the kinds that stress the merge order: nearly all distinct, few colors with
// many repeats, a tiny cube where many nodes tie, tight clusters with long chains of nodes that
// hold a single child, and a pool of colors drawn from with very uneven odds.
enum class color_mix { distinct, repeats, tiny_cube, clusters, skewed };

std::vector<color6> random_colors(std::mt19937& random, color_mix mix, std::size_t n) {
    auto level = [&](unsigned below) { return static_cast<std::uint8_t>(random() % below); };
    std::vector<color6> pool;
    const std::size_t pool_size =
        mix == color_mix::repeats ? 1 + random() % 40 : 100 + random() % 400;
    if (mix == color_mix::repeats || mix == color_mix::skewed)
        for (std::size_t i = 0; i < pool_size; ++i)
            pool.push_back({level(64), level(64), level(64)});
    std::vector<color6> centers;
    for (int i = 0; i < 3; ++i) centers.push_back({level(56), level(56), level(56)});
    std::vector<color6> colors;
    for (std::size_t i = 0; i < n; ++i) {
        switch (mix) {
        case color_mix::distinct:
            colors.push_back({level(64), level(64), level(64)});
            break;
        case color_mix::repeats:
            colors.push_back(pool[random() % pool.size()]);
            break;
        case color_mix::skewed: {
            const double u = std::uniform_real_distribution<double>(0, 1)(random);
            colors.push_back(
                pool[static_cast<std::size_t>(u * u * u * static_cast<double>(pool.size()))]);
            break;
        }
        case color_mix::tiny_cube:
            colors.push_back({level(4), level(4), level(4)});
            break;
        case color_mix::clusters: {
            const color6 c = centers[random() % centers.size()];
            colors.push_back({static_cast<std::uint8_t>(c.blue + level(8)),
                              static_cast<std::uint8_t>(c.green + level(8)),
                              static_cast<std::uint8_t>(c.red + level(8))});
            break;
        }
        }
    }
    return colors;
}

void expect_same_as_reference(std::span<const color6> colors, std::size_t out_count, int bits) {
    const color6 untouched{99, 99, 99};
    std::vector<color6> fast(out_count, untouched), literal(out_count, untouched);
    const std::size_t written = reduce_colors(colors, fast, bits);
    ASSERT_EQ(written, reference::reduce_colors(colors, literal, bits))
        << colors.size() << " colors, out_count " << out_count << ", bits " << bits;
    ASSERT_EQ(fast, literal) << colors.size() << " colors, out_count " << out_count << ", bits "
                             << bits;
}

TEST(reduce_colors, merges_as_one_tree_search_per_merge_does_for_every_out_count) {
    std::mt19937 random(2024);
    for (const color_mix mix : {color_mix::distinct, color_mix::repeats, color_mix::tiny_cube,
                                color_mix::clusters, color_mix::skewed}) {
        for (int list = 0; list < 3; ++list) {
            const std::vector<color6> colors = random_colors(random, mix, 1 + random() % 300);
            for (std::size_t out_count = 0; out_count <= 256; ++out_count)
                expect_same_as_reference(colors, out_count, 6);
        }
    }
}

TEST(reduce_colors, merges_as_one_tree_search_per_merge_does_on_long_lists_and_other_depths) {
    std::mt19937 random(77);
    for (int round = 0; round < 24; ++round) {
        const auto mix = static_cast<color_mix>(round % 4);
        // Past 32768 colors the count moves from a list to a table; a pool of colors there, or
        // the reference would take minutes.
        const bool long_list = round % 8 > 4;
        const std::vector<color6> colors =
            random_colors(random, long_list ? color_mix::skewed : mix,
                          long_list ? 33000 + random() % 8000 : random() % 1500);
        const int bits = round % 5 == 0 ? static_cast<int>(random() % 9) : 6;
        for (const std::size_t out_count : {std::size_t{1}, 1 + random() % 16, 1 + random() % 256})
            expect_same_as_reference(colors, out_count, bits);
    }
    expect_same_as_reference({}, 1, 6);
    expect_same_as_reference({}, 0, 6);
}

TEST(reduce_counted_colors, reduces_colors_counted_in_pieces_and_leaves_the_counts_empty) {
    std::mt19937 random(5);
    color_counts counts;
    for (int round = 0; round < 20; ++round) {
        // Long lists go past the list of codes into the table of all colors.
        const std::vector<color6> colors = random_colors(
            random, static_cast<color_mix>(round % 4), random() % (round % 2 == 0 ? 3000 : 70000));
        const std::size_t cut = colors.empty() ? 0 : random() % colors.size();
        count_colors(counts, std::span(colors).first(cut));
        count_colors(counts, std::span(colors).subspan(cut));
        std::vector<color6> pieces(15), whole(15);
        ASSERT_EQ(reduce_counted_colors(counts, pieces), reduce_colors(colors, whole));
        ASSERT_EQ(pieces, whole);
    }
    EXPECT_TRUE(counts.codes.empty());
    EXPECT_FALSE(counts.in_table);
    EXPECT_EQ(counts.table, std::vector<std::uint32_t>(counts.table.size(), 0));
}

} // namespace
} // namespace vardel
