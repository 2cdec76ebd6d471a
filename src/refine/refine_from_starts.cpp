// Palettes of a few colors, each one drawn (the Game Boy Color's four): the k-means settles in
// local optima far apart from one start to another, so it starts from many groupings of the tile
// means, and the best of them go on.
#include "refine/refine_steps.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <numeric>

namespace vardel::refine {
namespace {

// Measured in 8 4 on the Game Boy Color (screen24, odd_size, photo512; PSNR and SSIM at its
// levels): the results of 32 starts lie 0.3 to 0.7 dB apart, and their SSIM by as much as 0.02,
// not in the order of their errors. The best of the 6 least errors of 48 starts after the 6-bit
// rounds, with splits and quiet tiles weighing more, showed every picture 0.3 to 0.5 dB closer
// than the one start did, with an SSIM above tiledpalettequant's best on all three, for each of
// the four choices of the seeds' first tiles tried (this one and three shifted); 16 or 32
// starts, 2 or 4 finalists or a screen of 512 tiles fell below it for some of them. A screen of
// 1024 tiles took 2.5 times less time on photo512 than one of all 4096, for the same result.
constexpr std::size_t start_count = 48;
constexpr std::size_t finalist_count = 6;
constexpr std::size_t most_screened_tiles = 1024;
// The rounds of refine_by_kmeans, and the fit of --dither=none.
constexpr int six_bit_rounds = 32;
constexpr int five_bit_rounds = 8;
constexpr int most_fit_rounds = 16;
constexpr int most_split_trials = 16;
// The most colors of a palette's own that the starts are for.
constexpr int most_colors = 4;

// Group colors seeded from the means of the tiles that show a pixel: the mean of the `first`
// of them, then each time the mean farthest from every seed so far (the first such on a tie),
// which spreads the groups over the picture's colors.
std::vector<color6> seed_group_colors(std::span<const color6> means,
                                      std::span<const tile_mask> masks, std::size_t pal_cnt,
                                      std::size_t first) {
    std::vector<color6> shown;
    for (std::size_t t = 0; t < means.size(); ++t)
        if (mask_at(masks, t) != all_transparent) shown.push_back(means[t]);
    if (shown.empty()) return std::vector<color6>(pal_cnt);
    std::vector<color6> seeds{shown[first % shown.size()]};
    std::vector<std::int32_t> farthest(shown.size(), 0x30000); // above any squared distance
    while (seeds.size() < pal_cnt) {
        std::size_t next = 0;
        for (std::size_t t = 0; t < shown.size(); ++t) {
            farthest[t] = std::min(farthest[t], squared_distance(shown[t], seeds.back()));
            if (farthest[t] > farthest[next]) next = t;
        }
        seeds.push_back(shown[next]);
    }
    return seeds;
}

// The groups of start `number` (1 on; 0 is the unrefined one) and their palettes: its first seed
// the mean of a tile that many parts of the picture in.
group_palettes seed_start(const tiled_picture& picture, std::span<const color6> means,
                          std::size_t pal_cnt, palette_layout layout, std::size_t number) {
    const std::size_t first = (number - 1) * means.size() / (start_count - 1);
    group_palettes g;
    g.tile_groups = assign_tile_groups(
        means, seed_group_colors(means, picture.tile_masks, pal_cnt, first), picture.tile_masks);
    g.palette_set = build_group_palettes(picture.tile_set, g.tile_groups, static_cast<int>(pal_cnt),
                                         layout, picture.tile_masks);
    return g;
}

// The picture (or a sample) shown by nearest colors, as --refine --dither=none shows it.
dithered_groups show_nearest(const tiled_picture& picture, const group_palettes& groups,
                             palette_layout layout) {
    return dither_groups(picture, groups, layout, dithering_for_refine(dither_method::none));
}

// A start after the 6-bit rounds, on a sample where the picture has more tiles than a screen
// takes: the palettes, the error they show the screened tiles with, and the start's groups of
// every tile.
struct screened_start {
    group_palettes groups;
    std::uint64_t error = 0;
};

screened_start screen_start(const tiled_picture& picture, group_palettes start,
                            palette_layout layout) {
    if (picture.tile_set.size() <= most_screened_tiles) {
        group_palettes six =
            refine_group_palettes(picture, start, layout, error_levels::six_bit, six_bit_rounds);
        const std::uint64_t error = show_nearest(picture, six, layout).error;
        return {std::move(six), error};
    }
    const tile_sample sample = sample_tiles(picture, start, most_screened_tiles);
    group_palettes six = refine_group_palettes(sample.view(), sample.groups, layout,
                                               error_levels::six_bit, six_bit_rounds);
    const std::uint64_t error = show_nearest(sample.view(), six, layout).error;
    return {{std::move(start.tile_groups), std::move(six.palette_set)}, error};
}

// A finalist taken on through the 5-bit rounds and fitted to nearest colors.
group_palettes finish_start(const tiled_picture& picture, const group_palettes& six,
                            palette_layout layout) {
    return fit_nearest_palettes(
        picture,
        refine_group_palettes(picture, six, layout, error_levels::five_bit, five_bit_rounds),
        layout, most_fit_rounds);
}

// The picture with every tile repeated as many times as it weighs, each copy in its tile's group.
// SSIM counts an error in a window about in proportion to error / (2 variance + c2), c2 =
// (0.03 * 255)^2 = 58.5: where a tile's levels (as 8-bit ones) vary little, an error costs it
// several times what it costs a busy one. Weighing the quiet ones more moves palette colors
// toward them, at little cost in the error.
// Below these variances (the mean of the channels' over a tile's opaque pixels, at the console's
// levels taken as 8-bit ones) a tile weighs 2 and 3. Measured in 8 4 on the Game Boy Color: SSIM
// +0.005 to +0.015 on odd_size, PSNR 0.05 to 0.1 dB lower; a weight of 4 below 10 lowered PSNR
// by more than it raised SSIM.
constexpr std::int64_t quiet_variance = 100;
constexpr std::int64_t quietest_variance = 25;

int weigh_tile(const tile_pixels& tile, tile_mask mask, int bits) {
    std::int64_t sums[3] = {}, squares[3] = {}, count = 0;
    for (std::size_t o = 0; o < pixels_per_tile; ++o) {
        if (mask >> o & 1) continue;
        const color6 c = tile[o];
        const std::uint8_t levels[3] = {c.blue, c.green, c.red};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t v = console_level(levels[k], bits) << (8 - bits);
            sums[k] += v;
            squares[k] += v * v;
        }
        ++count;
    }
    if (count == 0) return 1;
    // 3 count^2 times the mean variance.
    std::int64_t scaled = 0;
    for (std::size_t k = 0; k < 3; ++k) scaled += count * squares[k] - sums[k] * sums[k];
    const std::int64_t unit = 3 * count * count;
    return 1 + (scaled < quiet_variance * unit) + (scaled < quietest_variance * unit);
}

tile_sample weigh_tiles(const tiled_picture& picture, const group_palettes& start, int bits) {
    tile_sample w;
    w.groups.palette_set = start.palette_set;
    for (std::size_t t = 0; t < picture.tile_set.size(); ++t) {
        const int weight = weigh_tile(picture.tile_set[t], mask_at(picture.tile_masks, t), bits);
        for (int k = 0; k < weight; ++k) {
            w.tile_set.push_back(picture.tile_set[t]);
            if (!picture.tile_masks.empty()) w.tile_masks.push_back(picture.tile_masks[t]);
            w.groups.tile_groups.push_back(start.tile_groups[t]);
        }
    }
    return w;
}

// The starts, their screen, the finalists and the splits, on the tiles as `picture` holds them.
group_palettes refine_weighted(const tiled_picture& picture, const group_palettes& start,
                               palette_layout layout, std::size_t threads) {
    const std::size_t pal_cnt = start.palette_set.size();
    const std::vector<color6> means = compute_tile_means(picture.tile_set, picture.tile_masks);
    if (threads == 0)
        threads = threads_for_work(
            start_count * std::min(picture.tile_set.size(), most_screened_tiles) * pal_cnt,
            work_per_thread);
    // Each start on its own, kept by its number: the same on any number of threads.
    std::vector<screened_start> screened(start_count);
    run_parts(start_count, threads, [&](std::size_t i) {
        screened[i] = screen_start(
            picture, i == 0 ? start : seed_start(picture, means, pal_cnt, layout, i), layout);
    });
    std::vector<std::size_t> order(start_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return screened[a].error < screened[b].error;
    });
    std::vector<group_palettes> finished(finalist_count);
    std::vector<std::uint64_t> errors(finalist_count);
    run_parts(finalist_count, std::min(threads, finalist_count), [&](std::size_t f) {
        finished[f] = finish_start(picture, screened[order[f]].groups, layout);
        errors[f] = show_nearest(picture, finished[f], layout).error;
    });
    const auto best =
        static_cast<std::size_t>(std::min_element(errors.begin(), errors.end()) - errors.begin());
    worker_pool pool(threads);
    return fit_with_splits(picture, finished[best], layout, most_fit_rounds, most_split_trials,
                           pool);
}

} // namespace

bool refines_from_starts(const tiled_picture& picture, palette_layout layout, std::size_t pal_cnt) {
    return layout.draws_slot_zero && layout.colors() <= most_colors && pal_cnt > 1 &&
           picture.frame_tiles == 1 && !picture.tile_set.empty();
}

group_palettes refine_from_starts(const tiled_picture& picture, const group_palettes& start,
                                  palette_layout layout, std::size_t most_sampled_tiles,
                                  std::size_t threads) {
    // A large picture is refined on an even sample, as refine_by_kmeans takes it.
    if (picture.tile_set.size() > most_sampled_tiles) {
        const tile_sample sample = sample_tiles(picture, start, most_sampled_tiles);
        const group_palettes found =
            refine_from_starts(sample.view(), sample.groups, layout, most_sampled_tiles, threads);
        return refine_group_palettes(picture, {start.tile_groups, found.palette_set}, layout,
                                     error_levels::five_bit, 1);
    }
    const tile_sample w = weigh_tiles(picture, start, layout.color_bits);
    const group_palettes found = refine_weighted(w.view(), w.groups, layout, threads);
    // A tile's best palette does not depend on its weight: one round gives every tile its own.
    return refine_group_palettes(picture, {start.tile_groups, found.palette_set}, layout,
                                 error_levels::five_bit, 1);
}

} // namespace vardel::refine
