#include "cli/cli.h"
#include "quantize/quantize.h"
#include "reference/reference.h"
#include "refine/refine.h"
#include "refine/refine_steps.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

namespace vardel {
namespace {

// The unrefined groups and palettes, as the converter makes them.
group_palettes unrefined_groups(std::span<const tile_pixels> tile_set, int pal_cnt,
                                palette_layout layout) {
    const std::vector<color6> means = compute_tile_means(tile_set);
    std::vector<color6> group_colors(static_cast<std::size_t>(pal_cnt));
    reduce_colors(means, group_colors);
    group_palettes g;
    g.tile_groups = assign_tile_groups(means, group_colors);
    g.palette_set = build_group_palettes(tile_set, g.tile_groups, pal_cnt, layout);
    return g;
}

std::vector<tile_pixels> tiles_of(const test::picture& p) {
    const test::read_outcome r = test::read_bytes(test::encode_bmp24(p));
    return cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
}

// The error the refinement answers to, written out plainly: every pixel against the nearest
// candidate of its tile's palette, the pixel cut to its 5-bit step first when `levels` says so.
std::uint64_t nearest_error(std::span<const tile_pixels> tile_set, const group_palettes& g,
                            int pal_size, error_levels levels) {
    const std::uint8_t mask = levels == error_levels::five_bit ? 0x3e : 0x3f;
    std::uint64_t total = 0;
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        const palette& pal = g.palette_set[g.tile_groups[t]];
        for (const color6 c : tile_set[t]) {
            int best = 1 << 30;
            for (std::size_t s = static_cast<std::size_t>(first_color_slot(pal_size));
                 s < pal.size(); ++s) {
                const int b = (c.blue & mask) - pal[s].blue, gr = (c.green & mask) - pal[s].green,
                          r = (c.red & mask) - pal[s].red;
                best = std::min(best, b * b + gr * gr + r * r);
            }
            total += static_cast<std::uint64_t>(best);
        }
    }
    return total;
}

// Tiles of black and white pixels and tiles of two close grays, all with the same mean color:
// the mean-color grouping puts them all in one group and leaves the other empty.
test::picture two_families_picture() {
    return test::make_picture(32, 16, [](int x, int y) {
        const bool checker = (x + y) % 2 == 0;
        const std::uint8_t level = x < 16 ? (checker ? 0 : 255) : (checker ? 112 : 136);
        return test::rgb8{level, level, level};
    });
}

// Two palettes of two colors each, slot 0 kept transparent: where the GBA shows slot 0 as the
// backdrop, every palette shares it, and the families would not fit.
TEST(refine_group_palettes, separates_color_families_that_the_mean_grouping_mixes) {
    const std::vector<tile_pixels> tile_set = tiles_of(two_families_picture());
    const palette_layout two_colors(3, true);
    const group_palettes start = unrefined_groups(tile_set, 2, two_colors);
    ASSERT_EQ(start.tile_groups, std::vector<std::uint8_t>(8, 0));
    const color6 black{0, 0, 0}, white{62, 62, 62}, dark{28, 28, 28}, light{34, 34, 34};
    for (const error_levels levels : {error_levels::six_bit, error_levels::five_bit}) {
        const group_palettes g =
            refine_group_palettes({tile_set, {}, 0, 0}, start, two_colors, levels, 32);
        // Tiles 0, 1, 4 and 5 are the black and white ones.
        const std::uint8_t bw = g.tile_groups[0];
        for (const std::size_t t : {0u, 1u, 4u, 5u}) EXPECT_EQ(g.tile_groups[t], bw) << t;
        for (const std::size_t t : {2u, 3u, 6u, 7u}) EXPECT_EQ(g.tile_groups[t], 1 - bw) << t;
        auto sorted = [](palette p) {
            std::sort(p.begin(), p.end(), [](color6 a, color6 b) { return a.blue < b.blue; });
            return p;
        };
        EXPECT_EQ(sorted(g.palette_set[bw]), (palette{black, white, transparent_color}));
        EXPECT_EQ(sorted(g.palette_set[1 - bw]), (palette{dark, light, transparent_color}));
    }
    // Dithered in two palettes of three slots, every pixel shows its own 5-bit color on the GBA,
    // slot 0 the backdrop of both.
    const test::read_outcome r = test::read_bytes(test::encode_bmp24(two_families_picture()));
    const converted_picture d = convert_picture(bitmap(r.image), 2, 3, {.refine = true});
    EXPECT_EQ(measure_error_on_the_gba({tile_set, {}}, d.tiles.groups, d.tiles.index_tiles, 3), 0u);
    const converted_picture unrefined = convert_picture(bitmap(r.image), 2, 3);
    EXPECT_GT(measure_error_on_the_gba({tile_set, {}}, unrefined.tiles.groups,
                                       unrefined.tiles.index_tiles, 3),
              10000u);
}

// Noise, gradients and few colors, in layouts from one palette of 256 to many of one color; 16
// rounds, with three splits on the way.
TEST(refine_group_palettes, never_ends_worse_than_it_starts_and_keeps_the_layout) {
    const test::picture pictures[] = {
        test::noise_picture(48, 40, 3),
        test::make_picture(64, 48,
                           [](int x, int y) {
                               return test::rgb8{static_cast<std::uint8_t>(x * 4),
                                                 static_cast<std::uint8_t>(y * 5),
                                                 static_cast<std::uint8_t>((x * y) % 256)};
                           }),
        test::make_picture(40, 24, [](int x, int y) {
            const std::uint8_t l = static_cast<std::uint8_t>((x / 3 + y / 5) % 4 * 80);
            return test::rgb8{l, static_cast<std::uint8_t>(255 - l), 40};
        })};
    const std::pair<int, int> modes[] = {{16, 0}, {3, 0}, {4, 16}, {1, 256}, {8, 1}, {5, 3}};
    for (const test::picture& p : pictures) {
        const std::vector<tile_pixels> tile_set = tiles_of(p);
        for (const auto& [pal_cnt, pal_size] : modes) {
            const group_palettes start = unrefined_groups(tile_set, pal_cnt, pal_size);
            for (const error_levels levels : {error_levels::six_bit, error_levels::five_bit}) {
                SCOPED_TRACE(std::to_string(p.width) + " " + std::to_string(pal_cnt) + " " +
                             std::to_string(pal_size) +
                             (levels == error_levels::five_bit ? " 5-bit" : " 6-bit"));
                const group_palettes g =
                    refine_group_palettes({tile_set, {}, 0, 0}, start, pal_size, levels, 16);
                EXPECT_LE(nearest_error(tile_set, g, pal_size, levels),
                          nearest_error(tile_set, start, pal_size, levels));
                ASSERT_EQ(g.tile_groups.size(), tile_set.size());
                for (const std::uint8_t group : g.tile_groups) ASSERT_LT(group, pal_cnt);
                ASSERT_EQ(g.palette_set.size(), static_cast<std::size_t>(pal_cnt));
                for (const palette& pal : g.palette_set) {
                    ASSERT_EQ(pal.size(), static_cast<std::size_t>(slots_for_pal_size(pal_size)));
                    if (pal_size == 0) {
                        EXPECT_EQ(pal[0], transparent_color);
                    }
                    for (const color6 c : pal) ASSERT_LE(std::max({c.blue, c.green, c.red}), 63);
                }
            }
        }
    }
}

// Smooth gradients with a wobble of a quarter of the 8-bit range on every pixel: many colors.
test::picture wobbling_picture(int width, int height) {
    std::mt19937 random(7);
    return test::make_picture(width, height, [&](int x, int y) {
        const auto wobble = [&] { return static_cast<int>(random() % 64); };
        // 0..191 along the gradients, and 0..63 on top.
        return test::rgb8{static_cast<std::uint8_t>(x * 192 / width + wobble()),
                          static_cast<std::uint8_t>(y * 192 / height + wobble()),
                          static_cast<std::uint8_t>((x + y) * 192 / (width + height) + wobble())};
    });
}

// More colors than a part of the nearest-color table takes (2048), at 6-bit and at 5-bit
// levels, so that the table is filled in several parts.
TEST(refine_group_palettes, gives_the_same_result_on_any_number_of_threads) {
    const std::vector<tile_pixels> tile_set = tiles_of(wobbling_picture(64, 64));
    for (const auto& [pal_cnt, pal_size] : {std::pair{16, 0}, std::pair{32, 8}}) {
        const group_palettes start = unrefined_groups(tile_set, pal_cnt, pal_size);
        for (const error_levels levels : {error_levels::six_bit, error_levels::five_bit}) {
            ASSERT_GT(refine::index_colors({tile_set, {}, 0, 0}, start.palette_set.size(), levels)
                          .colors.size(),
                      2048u);
            // Eight rounds, enough for a split.
            worker_pool one(1), eight(8);
            const group_palettes a =
                refine::refine_with_pool({tile_set, {}, 0, 0}, start, pal_size, levels, 8, one);
            const group_palettes b =
                refine::refine_with_pool({tile_set, {}, 0, 0}, start, pal_size, levels, 8, eight);
            const group_palettes again =
                refine::refine_with_pool({tile_set, {}, 0, 0}, start, pal_size, levels, 8, eight);
            EXPECT_EQ(a.tile_groups, b.tile_groups);
            EXPECT_EQ(a.palette_set, b.palette_set);
            EXPECT_EQ(b.tile_groups, again.tile_groups);
            EXPECT_EQ(b.palette_set, again.palette_set);
            EXPECT_NE(a.tile_groups, start.tile_groups); // it did refine something
        }
    }
}

// A picture of more tiles than the k-means samples: the palettes found on the sample serve the
// whole picture better than the unrefined ones, and every tile ends in the group whose palette
// serves it best (a tile of the sample mapped back to the wrong tile would not).
TEST(refine_by_kmeans, refines_large_pictures_on_a_sample_and_places_every_tile) {
    const test::picture p = wobbling_picture(160, 128);
    const std::vector<tile_pixels> tile_set = tiles_of(p);
    const tiled_picture picture{tile_set, {}, 20, 16};
    const group_palettes start = unrefined_groups(tile_set, 8, 0);
    const group_palettes sampled = refine::refine_by_kmeans(picture, start, 0, 64);
    const group_palettes whole = refine::refine_by_kmeans(picture, start, 0, tile_set.size());
    const std::uint64_t unrefined = nearest_error(tile_set, start, 0, error_levels::five_bit);
    EXPECT_LT(nearest_error(tile_set, sampled, 0, error_levels::five_bit), unrefined);
    EXPECT_LT(nearest_error(tile_set, whole, 0, error_levels::five_bit), unrefined);
    EXPECT_NE(sampled.palette_set, whole.palette_set); // the sample found palettes of its own
    ASSERT_EQ(sampled.tile_groups.size(), tile_set.size());
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        auto error_in = [&](std::size_t group) {
            group_palettes one{{static_cast<std::uint8_t>(group)}, sampled.palette_set};
            return nearest_error(std::span(&tile_set[t], 1), one, 0, error_levels::five_bit);
        };
        const std::uint64_t own = error_in(sampled.tile_groups[t]);
        for (std::size_t g = 0; g < sampled.palette_set.size(); ++g)
            ASSERT_LE(own, error_in(g)) << "tile " << t;
    }
}

// The dithered walk of a picture through its refined groups, as --refine polishes it.
dithered_groups refined_walk(const test::picture& p, int pal_cnt, int pal_size, dithering how) {
    const std::vector<tile_pixels> tile_set = tiles_of(p);
    const group_palettes start = unrefined_groups(tile_set, pal_cnt, pal_size);
    return dither_groups(
        {tile_set, {}, p.width / 8, p.height / 8},
        refine_group_palettes({tile_set, {}, 0, 0}, start, pal_size, error_levels::six_bit, 8),
        pal_size, how);
}

TEST(polish_dithered_groups, shows_the_picture_no_worse_and_says_what_it_shows) {
    const test::picture pictures[] = {
        test::noise_picture(48, 40, 5),
        test::middle_of_picture(std::string(VARDEL_IMAGES_DIR) + "/screen24.bmp", 64, 48)};
    for (const test::picture& p : pictures) {
        const std::vector<tile_pixels> tile_set = tiles_of(p);
        for (const auto& [pal_cnt, pal_size, form] :
             {std::tuple{16, 0, dither_form::six_bit}, std::tuple{16, 0, dither_form::five_bit},
              std::tuple{4, 16, dither_form::five_bit}, std::tuple{3, 5, dither_form::six_bit},
              std::tuple{2, 40, dither_form::five_bit}}) {
            SCOPED_TRACE(std::to_string(p.width) + " " + std::to_string(pal_size));
            const dithering how{dither_method::diffusion, form};
            const dithered_groups start = refined_walk(p, pal_cnt, pal_size, how);
            const dithered_groups polished = polish_dithered_groups(
                {tile_set, {}, p.width / 8, p.height / 8}, start, pal_size, {how}, {8});
            EXPECT_LE(polished.error, start.error);
            // What it returns is what the ditherer makes of its groups and palettes.
            const std::vector<tile_indices> walk =
                diffuse_tiles(form, {tile_set, {}, p.width / 8, p.height / 8},
                              {polished.groups.tile_groups, polished.groups.palette_set}, pal_size);
            EXPECT_TRUE(walk == polished.index_tiles);
            EXPECT_EQ(polished.error,
                      measure_dithered_error({tile_set, {}}, polished.groups, walk));
            if (pal_size == 40) { // too many colors to move one by one: left as it was
                EXPECT_TRUE(polished.groups.palette_set == start.groups.palette_set);
            } else if (pal_size == 0) {
                EXPECT_LT(polished.error, start.error);
                for (const palette& pal : polished.groups.palette_set)
                    EXPECT_EQ(pal[0], transparent_color);
            }
        }
    }
}

// More tiles than a part of the polish takes (1024), so that it runs in several parts; in 8 16
// the palettes share the backdrop in slot 0, and still do after the polish.
TEST(polish_dithered_groups, gives_the_same_result_on_any_number_of_threads) {
    const test::picture p = wobbling_picture(264, 256);
    const std::vector<tile_pixels> tile_set = tiles_of(p);
    ASSERT_GT(tile_set.size(), 1024u);
    const tiled_picture picture{tile_set, {}, p.width / 8, p.height / 8};
    for (const auto& [pal_cnt, pal_size] : {std::pair{16, 0}, std::pair{8, 16}}) {
        SCOPED_TRACE(pal_size);
        // One sweep from the unrefined groups: every step of a sweep runs in parts.
        const dithering how = dithering_for_refine(dither_method::diffusion);
        const dithered_groups start = dither_groups(
            picture, put_backdrop_in_slot_zero(unrefined_groups(tile_set, pal_cnt, pal_size)),
            pal_size, how);
        worker_pool one(1), eight(8);
        const dithered_groups a = refine::polish_with_pool(picture, start, pal_size, {how}, 1, one);
        const dithered_groups b =
            refine::polish_with_pool(picture, start, pal_size, {how}, 1, eight);
        EXPECT_EQ(a.error, b.error);
        EXPECT_TRUE(a.groups.tile_groups == b.groups.tile_groups);
        EXPECT_TRUE(a.groups.palette_set == b.groups.palette_set);
        EXPECT_TRUE(a.index_tiles == b.index_tiles);
        EXPECT_LT(a.error, start.error);
        for (const palette& pal : a.groups.palette_set)
            EXPECT_EQ(pal[0], a.groups.palette_set[0][0]);
    }
}

// Refined for ordered dithering or for none, the picture is polished on the error of that
// dithering and shown by it.
TEST(polish_dithered_groups, polishes_for_the_chosen_dithering) {
    const test::picture p = test::noise_picture(32, 24, 9);
    const std::vector<tile_pixels> tile_set = tiles_of(p);
    const group_palettes start = unrefined_groups(tile_set, 2, 0);
    worker_pool pool(2);
    for (const dithering how : {dithering{dither_method::ordered}, dithering{dither_method::none},
                                dithering_for_refine(dither_method::none)}) {
        const dithered_groups walk = dither_groups({tile_set, {}, 4, 3}, start, 0, how);
        const dithered_groups polished =
            refine::polish_with_pool({tile_set, {}, 4, 3}, walk, 0, {how}, 1, pool);
        EXPECT_LT(polished.error, walk.error);
        EXPECT_TRUE(polished.index_tiles ==
                    dither_picture(how, {tile_set, {}, 4, 3},
                                   {polished.groups.tile_groups, polished.groups.palette_set}, 0));
        EXPECT_EQ(polished.error,
                  measure_dithered_error({tile_set, {}}, polished.groups, polished.index_tiles));
    }
}

// The error of the picture shown by nearest colors, as the GBA shows --refine --dither=none.
std::uint64_t undithered_error(const tiled_picture& picture, const group_palettes& g,
                               palette_layout layout) {
    return dither_groups(picture, g, layout, dithering_for_refine(dither_method::none)).error;
}

// Grays at 5-bit levels 0 and 10 of 30 pixels each, 20 and 30 of 2 each, and a palette of three
// at 5, 20 and 30: Lloyd steps settle there, with 0 and 10 sharing 5. Moving the color at 30
// onto 0 and stepping again finds 0, 10 and 25, which leaves 2 + 2 pixels 5 levels off.
TEST(fit_nearest_palettes, moves_a_color_that_lloyd_steps_leave_serving_a_rare_color) {
    const test::picture p = test::make_picture(8, 8, [](int x, int y) {
        const int i = y * 8 + x;
        const std::uint8_t level = i < 30 ? 0 : i < 60 ? 80 : i < 62 ? 160 : 240;
        return test::rgb8{level, level, level};
    });
    const std::vector<tile_pixels> tile_set = tiles_of(p);
    const tiled_picture picture{tile_set, {}, 1, 1};
    const group_palettes start{{0}, {palette{{10, 10, 10}, {40, 40, 40}, {60, 60, 60}}}};
    ASSERT_EQ(refine_group_palettes(picture, start, 3, error_levels::five_bit, 8).palette_set,
              start.palette_set); // where the k-means leaves it
    const group_palettes g = fit_nearest_palettes(picture, start, 3, 4);
    palette fitted = g.palette_set[0];
    std::sort(fitted.begin(), fitted.end(), [](color6 a, color6 b) { return a.blue < b.blue; });
    EXPECT_EQ(fitted, (palette{{0, 0, 0}, {20, 20, 20}, {50, 50, 50}}));
    EXPECT_EQ(undithered_error(picture, g, 3), 4u * 3 * 25);
}

// From the groups that the k-means leaves (as --refine starts from them), in layouts with and
// without a kept slot 0 and with frames of several tiles: never worse, better on pictures of
// many colors, the layout kept, every frame in one group, and moved colors on even levels.
TEST(fit_nearest_palettes, shows_the_picture_no_worse_than_the_kmeans_and_keeps_the_layout) {
    const test::picture pictures[] = {
        test::noise_picture(48, 40, 3), wobbling_picture(64, 48),
        test::middle_of_picture(std::string(VARDEL_IMAGES_DIR) + "/screen8.bmp", 64, 48)};
    // Frames of whole rows of tiles, or none (0).
    const std::tuple<int, int, std::size_t> modes[] = {{16, 0, 0}, {3, 0, 0}, {4, 16, 0},
                                                       {8, 1, 0},  {5, 3, 0}, {4, 0, 2}};
    for (const test::picture& p : pictures) {
        const std::vector<tile_pixels> tile_set = tiles_of(p);
        for (const auto& [pal_cnt, pal_size, frame_rows] : modes) {
            SCOPED_TRACE(std::to_string(p.width) + " " + std::to_string(pal_cnt) + " " +
                         std::to_string(pal_size) + " frames of rows " +
                         std::to_string(frame_rows));
            const std::size_t frame_size =
                frame_rows == 0 ? 1 : frame_rows * static_cast<std::size_t>(p.width / 8);
            const tiled_picture picture{tile_set, {}, p.width / 8, p.height / 8, frame_size};
            group_palettes start = unrefined_groups(tile_set, pal_cnt, pal_size);
            for (std::size_t t = 0; t < tile_set.size(); ++t)
                start.tile_groups[t] = start.tile_groups[t / frame_size * frame_size];
            const group_palettes kmeans =
                refine_group_palettes(picture, start, pal_size, error_levels::five_bit, 8);
            const group_palettes g = fit_nearest_palettes(picture, kmeans, pal_size, 16);
            const std::uint64_t before = undithered_error(picture, kmeans, pal_size);
            EXPECT_LE(undithered_error(picture, g, pal_size), before);
            if (pal_cnt == 16 && p.width == 48) {
                EXPECT_LT(undithered_error(picture, g, pal_size), before);
            }
            ASSERT_EQ(g.tile_groups.size(), tile_set.size());
            for (std::size_t t = 0; t < tile_set.size(); ++t) {
                ASSERT_LT(g.tile_groups[t], pal_cnt);
                EXPECT_EQ(g.tile_groups[t], g.tile_groups[t / frame_size * frame_size]) << t;
            }
            ASSERT_EQ(g.palette_set.size(), static_cast<std::size_t>(pal_cnt));
            for (std::size_t group = 0; group < g.palette_set.size(); ++group) {
                const palette& pal = g.palette_set[group];
                ASSERT_EQ(pal.size(), static_cast<std::size_t>(slots_for_pal_size(pal_size)));
                if (pal_size == 0) {
                    EXPECT_EQ(pal[0], transparent_color);
                }
                for (std::size_t s = 0; s < pal.size(); ++s) {
                    const color6 c = pal[s], was = kmeans.palette_set[group][s];
                    if (c == was) continue;
                    EXPECT_EQ((c.blue | c.green | c.red) & 1, 0) << group << " " << s;
                    EXPECT_LE(std::max({c.blue, c.green, c.red}), 62);
                }
            }
        }
    }
}

// More colors than a part of the nearest-color table takes (2048), in parts of every step; in
// 8 16 the backdrop, fitted to every group's colors, stays shared.
TEST(fit_nearest_palettes, gives_the_same_result_on_any_number_of_threads) {
    const std::vector<tile_pixels> tile_set = tiles_of(wobbling_picture(64, 64));
    const tiled_picture picture{tile_set, {}, 8, 8};
    for (const auto& [pal_cnt, pal_size] : {std::pair{16, 0}, std::pair{8, 16}}) {
        SCOPED_TRACE(pal_size);
        const group_palettes start =
            put_backdrop_in_slot_zero(unrefined_groups(tile_set, pal_cnt, pal_size));
        worker_pool one(1), eight(8);
        const group_palettes a = refine::fit_with_pool(picture, start, pal_size, 4, one);
        const group_palettes b = refine::fit_with_pool(picture, start, pal_size, 4, eight);
        EXPECT_EQ(a.tile_groups, b.tile_groups);
        EXPECT_EQ(a.palette_set, b.palette_set);
        EXPECT_LT(undithered_error(picture, a, pal_size),
                  undithered_error(picture, start, pal_size));
        for (const palette& pal : a.palette_set) EXPECT_EQ(pal[0], a.palette_set[0][0]);
    }
}

// Eight families of four colors, two families around each of four means: every tile holds
// the four colors of its family, 16 pixels each, so the tile means of two families are the
// same and the grouping by means puts them together.
test::picture four_color_families_picture() {
    return test::make_picture(64, 32, [](int x, int y) {
        const int family = (x / 8 + 3 * (y / 8)) % 8; // every other tile holds every family
        const int center[3] = {112 + 16 * (family % 2), 112 + 16 * (family / 2 % 2), 128};
        static constexpr int directions[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},  {1, 1, 0},
                                                 {1, 0, 1}, {0, 1, 1}, {1, -1, 0}, {0, 1, -1}};
        static constexpr int offsets[4] = {-72, -24, 24, 72};
        const int offset = offsets[(x + 2 * y) % 4];
        const int* d = directions[family];
        auto level = [&](int c) { return static_cast<std::uint8_t>(center[c] + d[c] * offset); };
        return test::rgb8{level(0), level(1), level(2)};
    });
}

// Palettes of four colors, every one drawn (the Game Boy Color's): refined from many starts,
// each family gets a palette of its own and every pixel shows exactly, which the grouping by
// means does not; the same on one thread as on eight.
TEST(refine_from_starts, separates_four_color_families_on_any_number_of_threads) {
    const std::vector<tile_pixels> tile_set = tiles_of(four_color_families_picture());
    const tiled_picture picture{tile_set, {}, 8, 4};
    palette_layout four_drawn(4);
    four_drawn.draws_slot_zero = true;
    ASSERT_TRUE(refine::refines_from_starts(picture, four_drawn, 8));
    const group_palettes start = unrefined_groups(tile_set, 8, four_drawn);
    ASSERT_GT(nearest_error(tile_set, start, 4, error_levels::five_bit), 0u);
    const group_palettes one = refine::refine_from_starts(picture, start, four_drawn, 4096, 1);
    const group_palettes eight = refine::refine_from_starts(picture, start, four_drawn, 4096, 8);
    EXPECT_EQ(nearest_error(tile_set, one, 4, error_levels::five_bit), 0u);
    EXPECT_EQ(one.tile_groups, eight.tile_groups);
    EXPECT_EQ(one.palette_set, eight.palette_set);
    for (const palette& p : one.palette_set) EXPECT_EQ(p.size(), 4u);
    // On a sample of 16 tiles, every tile still ends where it shows exactly.
    const group_palettes sampled = refine::refine_from_starts(picture, start, four_drawn, 16, 2);
    EXPECT_EQ(nearest_error(tile_set, sampled, 4, error_levels::five_bit), 0u);
}

// The starts are for palettes of a few colors that the console draws, slot 0 among them; the
// GBA's layouts, where slot 0 is transparent or the backdrop, keep the one start.
TEST(refine_from_starts, is_for_a_few_drawn_colors_in_several_palettes) {
    const std::vector<tile_pixels> tile_set = tiles_of(four_color_families_picture());
    const tiled_picture picture{tile_set, {}, 8, 4};
    auto drawn = [](int pal_size) {
        palette_layout l(pal_size);
        l.draws_slot_zero = true;
        return l;
    };
    EXPECT_TRUE(refine::refines_from_starts(picture, drawn(4), 8));
    EXPECT_TRUE(refine::refines_from_starts(picture, drawn(2), 8));
    EXPECT_FALSE(refine::refines_from_starts(picture, drawn(4), 1));
    EXPECT_FALSE(refine::refines_from_starts(picture, drawn(16), 8));
    EXPECT_FALSE(refine::refines_from_starts(picture, palette_layout(4), 8));
    EXPECT_FALSE(refine::refines_from_starts(picture, palette_layout(5), 8));
    const tiled_picture frames{tile_set, {}, 8, 4, 2};
    EXPECT_FALSE(refine::refines_from_starts(frames, drawn(4), 8));
}

TEST(measure_dithered_error, compares_5_bit_levels) {
    tile_pixels tile;
    tile.fill({5, 10, 63});
    const group_palettes g{{0}, {palette{{4, 13, 60}, {5, 10, 63}}}};
    tile_indices shown{};
    // Slot 0: 5/2 - 4/2 = 0, 10/2 - 13/2 = -1, 63/2 - 60/2 = 1, so 2 for each of 63 pixels.
    shown[63] = 1;
    EXPECT_EQ(measure_dithered_error({std::vector<tile_pixels>{tile}, {}}, g,
                                     std::vector<tile_indices>{shown}),
              63u * 2u);
}

// Random tiles shown through random palettes and slots, some pixels transparent, as the
// structural similarity is measured.
struct shown_tiles {
    std::vector<tile_pixels> tile_set, shown;
    std::vector<tile_mask> masks;
    group_palettes groups;
    std::vector<tile_indices> index_tiles;
};

shown_tiles random_shown_tiles(std::mt19937& random, std::size_t count, bool transparency) {
    shown_tiles r;
    auto level = [&](unsigned range) { return static_cast<std::uint8_t>(random() % range); };
    r.groups.palette_set.assign(3, palette(16));
    for (palette& pal : r.groups.palette_set)
        for (color6& c : pal) c = {level(64), level(64), level(64)};
    for (std::size_t t = 0; t < count; ++t) {
        // A base color and a little noise, as in photographs, or colors of any kind.
        const color6 base{level(40), level(40), level(40)};
        const unsigned spread = t % 3 == 0 ? 24 : 4;
        tile_pixels tile;
        for (color6& c : tile)
            c = {static_cast<std::uint8_t>(base.blue + random() % spread),
                 static_cast<std::uint8_t>(base.green + random() % spread),
                 static_cast<std::uint8_t>(base.red + random() % spread)};
        r.tile_set.push_back(tile);
        r.groups.tile_groups.push_back(static_cast<std::uint8_t>(random() % 3));
        tile_indices slots;
        for (std::uint8_t& slot : slots) slot = level(16);
        r.index_tiles.push_back(slots);
        r.masks.push_back(transparency && t % 4 == 1 ? tile_mask{random()} << 29 : 0);
        tile_pixels seen;
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            seen[o] = ((r.masks.back() >> o) & 1) != 0
                          ? tile[o]
                          : r.groups.palette_set[r.groups.tile_groups.back()][slots[o]];
        r.shown.push_back(seen);
    }
    return r;
}

// The program's integer window sums give what the definition gives in floating point, on
// pictures of several shapes (one wider than the windows measured at a time); a transparent pixel
// counts as shown as it is; a picture shown exactly gives 1, and so does one too small for a
// window.
TEST(measure_similarity, gives_the_similarity_that_its_definition_gives) {
    std::mt19937 random(31);
    for (const auto& [tiles_x, tiles_y] :
         {std::pair{1, 1}, std::pair{5, 3}, std::pair{2, 7}, std::pair{34, 2}}) {
        for (const bool transparency : {false, true}) {
            const shown_tiles r =
                random_shown_tiles(random, std::size_t(tiles_x * tiles_y), transparency);
            const tiled_picture picture{r.tile_set,
                                        transparency ? std::span<const tile_mask>(r.masks)
                                                     : std::span<const tile_mask>(),
                                        tiles_x, tiles_y};
            const double expected = reference::measure_similarity(r.tile_set, r.shown, tiles_x);
            EXPECT_NEAR(measure_similarity(picture, r.groups, r.index_tiles), expected, 1e-12)
                << tiles_x << "x" << tiles_y;
            EXPECT_LT(expected, 0.9); // far from the picture: the measure has work to do
        }
    }
    // One tile of 64 colors, each shown by its own slot.
    const shown_tiles r = random_shown_tiles(random, 1, false);
    group_palettes exact{{0}, {palette(r.tile_set[0].begin(), r.tile_set[0].end())}};
    tile_indices own;
    for (std::size_t o = 0; o < pixels_per_tile; ++o) own[o] = static_cast<std::uint8_t>(o);
    EXPECT_EQ(measure_similarity({r.tile_set, {}, 1, 1}, exact, std::vector<tile_indices>{own}),
              1.0);
    EXPECT_EQ(measure_similarity({{}, {}, 0, 0}, exact, {}), 1.0);
}

// A part that fails, on a worker or on the caller, ends the job: the parts not begun are not
// run, and the caller gets the failure only once every part begun has ended (they may hold
// references into its stack). The pool works on afterwards.
TEST(worker_pool, hands_a_failure_to_the_caller_once_every_part_begun_has_ended) {
    using namespace std::chrono_literals;
    const std::thread::id caller = std::this_thread::get_id();
    std::optional<worker_pool> pool;
    for (const bool on_worker : {true, false}) {
        // A pool of its own each time: a worker the system preempted may have left the last.
        pool.emplace(4);
        std::atomic<int> running{0}, ended{0}, on_workers{0};
        std::atomic<bool> failed{false};
        auto job = [&](std::size_t) {
            const bool here = std::this_thread::get_id() == caller;
            if (!here) ++on_workers;
            // The failing part waits until some other part runs beside it.
            if (here != on_worker && !failed.exchange(true)) {
                for (int i = 0; i < 2000 && running == 0; ++i) std::this_thread::sleep_for(1ms);
                throw std::bad_alloc();
            }
            ++running;
            std::this_thread::sleep_for(2ms);
            --running;
            ++ended;
        };
        EXPECT_THROW(pool->run(1000, job), std::bad_alloc) << on_worker;
        EXPECT_EQ(running, 0) << on_worker;
        EXPECT_LT(ended, 999) << on_worker;
        EXPECT_GT(on_workers, 0) << on_worker;
    }
    std::atomic<int> parts{0};
    pool->run(100, [&](std::size_t) { ++parts; });
    EXPECT_EQ(parts, 100);
}

} // namespace
} // namespace vardel
