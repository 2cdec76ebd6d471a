// Fitting palettes to a picture shown by nearest colors: its error is then exactly a sum of
// nearest distances at the GBA's 5-bit levels, so each palette can be fitted to the colors of
// its tiles by exact steps, and every tile then moves to the palette that serves it best.
#include "refine/refine_steps.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <array>

namespace vardel::refine {
namespace {

// A color at the GBA's 5-bit levels (0..31), or a console's of fewer bits: blue, green, red.
using level5 = std::array<int, 3>;
constexpr int top_level = 31;
// More than any squared distance of two colors (3 * 31^2 = 2883): the second nearest color of a
// palette of one.
constexpr std::uint32_t beyond_distance = 3 * top_level * top_level + 1;

// Lloyd steps settle in a few; more gain nothing measurable.
constexpr int most_lloyd_steps = 16;
// Each swap tries this many of the colors served worst against every palette color.
constexpr std::size_t swap_candidates = 8;
constexpr int most_swaps = 8;
constexpr int most_fit_passes = 4;
// Palettes of more than 16 slots have too many colors to swap and step one by one in good time;
// the k-means has made their Lloyd steps.
constexpr int most_fitted_slots = 16;

// A distinct color of a group's tiles and the pixels that show it.
struct weighted_color {
    level5 levels{};
    std::uint32_t weight = 0;
};

// Where every color of a group finds its nearest palette color, and the distance of the next
// nearest, which it would take without its own.
struct nearest_fit {
    std::vector<std::uint32_t> nearest;
    std::vector<std::uint32_t> first, second;
    std::uint64_t error = 0; // the pixels' squared distances to their nearest colors
};

std::uint32_t measure_distance(const level5& a, const level5& b) {
    const int blue = a[0] - b[0], green = a[1] - b[1], red = a[2] - b[2];
    return static_cast<std::uint32_t>(blue * blue + green * green + red * red);
}

nearest_fit measure_fit(std::span<const weighted_color> colors, std::span<const level5> centers) {
    nearest_fit fit;
    fit.nearest.resize(colors.size());
    fit.first.resize(colors.size());
    fit.second.resize(colors.size());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        std::uint32_t first = beyond_distance, second = beyond_distance, nearest = 0;
        for (std::size_t j = 0; j < centers.size(); ++j) {
            const std::uint32_t d = measure_distance(colors[i].levels, centers[j]);
            if (d < first) {
                second = first;
                first = d;
                nearest = static_cast<std::uint32_t>(j);
            } else if (d < second) {
                second = d;
            }
        }
        fit.nearest[i] = nearest;
        fit.first[i] = first;
        fit.second[i] = second;
        fit.error += std::uint64_t{colors[i].weight} * first;
    }
    return fit;
}

// The error of the group with palette color `moved` at `to`: each color keeps its nearest
// unless that is the one moved, which it leaves for the next nearest or follows.
std::uint64_t measure_moved(std::span<const weighted_color> colors, const nearest_fit& fit,
                            std::size_t moved, const level5& to) {
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const std::uint32_t kept = fit.nearest[i] == moved ? fit.second[i] : fit.first[i];
        error += std::uint64_t{colors[i].weight} *
                 std::min(kept, measure_distance(colors[i].levels, to));
    }
    return error;
}

// The colors with error, the most served worst (pixels times distance) first; ties go to the
// color listed first.
std::vector<std::size_t> list_worst_served(std::span<const weighted_color> colors,
                                           const nearest_fit& fit, std::size_t wanted) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < colors.size(); ++i)
        if (fit.first[i] > 0) order.push_back(i);
    const auto loss = [&](std::size_t i) { return std::uint64_t{colors[i].weight} * fit.first[i]; };
    const std::size_t n = std::min(wanted, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          return loss(a) != loss(b) ? loss(a) > loss(b) : a < b;
                      });
    order.resize(n);
    return order;
}

// Every palette color from `fixed` on to the rounded mean of the colors it serves, which is the
// best level of each channel for them (a sum of squared differences to an integer level is least
// at the integer nearest to their mean); a color that serves none to one of those served worst.
std::vector<level5> center_means(std::span<const weighted_color> colors, const nearest_fit& fit,
                                 std::span<const level5> centers, std::size_t fixed) {
    std::vector<std::array<std::uint64_t, 4>> sums(centers.size(), {0, 0, 0, 0});
    for (std::size_t i = 0; i < colors.size(); ++i) {
        std::array<std::uint64_t, 4>& s = sums[fit.nearest[i]];
        for (std::size_t c = 0; c < 3; ++c)
            s[c] +=
                std::uint64_t{colors[i].weight} * static_cast<std::uint64_t>(colors[i].levels[c]);
        s[3] += colors[i].weight;
    }
    std::vector<level5> next(centers.begin(), centers.end());
    std::vector<std::size_t> idle;
    for (std::size_t j = fixed; j < centers.size(); ++j) {
        const std::uint64_t count = sums[j][3];
        if (count == 0) {
            idle.push_back(j);
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c)
            next[j][c] = static_cast<int>((2 * sums[j][c] + count) / (2 * count));
    }
    const std::vector<std::size_t> worst = list_worst_served(colors, fit, idle.size());
    for (std::size_t k = 0; k < worst.size(); ++k) next[idle[k]] = colors[worst[k]].levels;
    return next;
}

// Lloyd steps while they lower the error; `fit` is that of `centers` before and after. The
// first `fixed` centers stay where they are.
void run_lloyd(std::span<const weighted_color> colors, std::vector<level5>& centers,
               nearest_fit& fit, std::size_t fixed) {
    for (int step = 0; step < most_lloyd_steps; ++step) {
        std::vector<level5> next = center_means(colors, fit, centers, fixed);
        if (next == centers) return;
        nearest_fit moved = measure_fit(colors, next);
        if (moved.error >= fit.error) return;
        centers = std::move(next);
        fit = std::move(moved);
    }
}

// Lloyd steps stop where every color sits at the mean of those it serves, though another place
// would serve the group better: the best of moving a palette color onto one of the colors
// served worst, when it lowers the error, and Lloyd steps from there. Returns whether it did.
bool swap_to_worst(std::span<const weighted_color> colors, std::vector<level5>& centers,
                   nearest_fit& fit, std::size_t fixed) {
    std::uint64_t best = fit.error;
    std::size_t moved = 0, onto = 0;
    for (const std::size_t i : list_worst_served(colors, fit, swap_candidates))
        for (std::size_t j = fixed; j < centers.size(); ++j) {
            const std::uint64_t e = measure_moved(colors, fit, j, colors[i].levels);
            if (e < best) {
                best = e;
                moved = j;
                onto = i;
            }
        }
    if (best == fit.error) return false;
    centers[moved] = colors[onto].levels;
    fit = measure_fit(colors, centers);
    run_lloyd(colors, centers, fit, fixed);
    return true;
}

// A color moved a level up or down in one channel, where that lowers the error: it may win
// colors from a neighbour, which its mean alone does not show. Returns whether one moved.
bool step_levels(std::span<const weighted_color> colors, std::vector<level5>& centers,
                 nearest_fit& fit, std::size_t fixed, int top) {
    bool stepped = false;
    for (std::size_t j = fixed; j < centers.size(); ++j)
        for (std::size_t c = 0; c < 3; ++c)
            for (const int way : {-1, 1}) {
                level5 to = centers[j];
                to[c] += way;
                if (to[c] < 0 || to[c] > top) continue;
                if (measure_moved(colors, fit, j, to) >= fit.error) continue;
                centers[j] = to;
                fit = measure_fit(colors, centers);
                stepped = true;
            }
    return stepped;
}

// The distinct colors of the tiles (or frames) of one group at 5-bit levels, in order of first
// appearance, with their pixels.
std::vector<weighted_color> gather_group_colors(const color_index& index,
                                                std::span<const std::uint8_t> tile_groups,
                                                std::size_t group) {
    constexpr std::uint32_t unlisted = 0xffffffff;
    std::vector<std::uint32_t> listed(index.colors.size(), unlisted);
    std::vector<weighted_color> colors;
    for (std::size_t t = 0; t < tile_groups.size(); ++t) {
        if (tile_groups[t] != group) continue;
        for (std::uint32_t i = index.starts[t]; i < index.starts[t + 1]; ++i) {
            const std::uint32_t id = index.ids[i];
            if (listed[id] == unlisted) {
                listed[id] = static_cast<std::uint32_t>(colors.size());
                const int bits = index.step_bits;
                const color6 c = index.colors[id];
                colors.push_back({{console_level(c.blue, bits), console_level(c.green, bits),
                                   console_level(c.red, bits)},
                                  0});
            }
            colors[listed[id]].weight += index.counts[i];
        }
    }
    return colors;
}

// A palette color at the console's levels of `bits` bits, and back at its steps' levels.
level5 levels_of(color6 c, int bits) {
    return {console_level(c.blue, bits), console_level(c.green, bits), console_level(c.red, bits)};
}

color6 color_of(const level5& l, int bits) {
    return {level_of_step(l[0], bits), level_of_step(l[1], bits), level_of_step(l[2], bits)};
}

// Fits the colors of `pal` to the group's colors: Lloyd steps, swaps and level steps while they
// lower its error. Colors that do not move keep their levels; a shared backdrop in slot 0 serves
// the group but moves with all palettes (fit_backdrop).
void fit_group_palette(const color_index& index, std::span<const std::uint8_t> tile_groups,
                       std::size_t group, palette_layout layout, bool backdrop, palette& pal) {
    const std::vector<weighted_color> colors = gather_group_colors(index, tile_groups, group);
    if (colors.empty()) return;
    const auto first = static_cast<std::size_t>(layout.first_color);
    const std::size_t fixed = backdrop ? 1 : 0;
    const int bits = layout.color_bits;
    std::vector<level5> centers;
    for (std::size_t s = first; s < pal.size(); ++s) centers.push_back(levels_of(pal[s], bits));
    if (centers.size() <= fixed) return;
    const std::vector<level5> start = centers;
    nearest_fit fit = measure_fit(colors, centers);
    run_lloyd(colors, centers, fit, fixed);
    for (int pass = 0; pass < most_fit_passes && fit.error > 0; ++pass) {
        bool better = false;
        for (int swap = 0; swap < most_swaps && swap_to_worst(colors, centers, fit, fixed); ++swap)
            better = true;
        better |= step_levels(colors, centers, fit, fixed, (1 << bits) - 1);
        if (!better) break;
    }
    for (std::size_t j = fixed; j < centers.size(); ++j) {
        if (centers[j] == start[j]) continue;
        pal[first + j] = color_of(centers[j], bits);
    }
}

// The colors of every group with the distance of each to the nearest color of its own palette
// beside the backdrop, which the backdrop must beat to serve it.
struct backdrop_fit {
    std::vector<weighted_color> colors;
    std::vector<std::uint32_t> own;
};

// The error of the backdrop at `at`: each color to it, or to its own palette's nearest color,
// whichever is nearer. A tie goes to slot 0, as the search takes it.
std::uint64_t measure_backdrop(const backdrop_fit& f, const level5& at) {
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < f.colors.size(); ++i)
        error += std::uint64_t{f.colors[i].weight} *
                 std::min(f.own[i], measure_distance(f.colors[i].levels, at));
    return error;
}

// The backdrop, slot 0 of every palette, fitted to the colors of all groups as a group's colors
// are fitted: Lloyd steps to the mean of the colors it serves and level steps, while they lower
// the error of the whole picture. Returns whether it moved.
bool fit_backdrop(const color_index& index, std::span<const std::uint8_t> tile_groups, int bits,
                  std::vector<palette>& palette_set, worker_pool& pool) {
    const std::size_t pal_cnt = palette_set.size();
    std::vector<backdrop_fit> parts(pal_cnt);
    pool.run(pal_cnt, [&](std::size_t g) {
        backdrop_fit& f = parts[g];
        f.colors = gather_group_colors(index, tile_groups, g);
        std::vector<level5> own;
        for (std::size_t s = 1; s < palette_set[g].size(); ++s)
            own.push_back(levels_of(palette_set[g][s], bits));
        f.own = measure_fit(f.colors, own).first;
    });
    backdrop_fit all;
    for (const backdrop_fit& f : parts) {
        all.colors.insert(all.colors.end(), f.colors.begin(), f.colors.end());
        all.own.insert(all.own.end(), f.own.begin(), f.own.end());
    }
    const level5 start = levels_of(palette_set[0][0], bits);
    level5 at = start;
    std::uint64_t error = measure_backdrop(all, at);
    for (int step = 0; step < most_lloyd_steps; ++step) {
        std::array<std::uint64_t, 4> sum{};
        for (std::size_t i = 0; i < all.colors.size(); ++i) {
            if (measure_distance(all.colors[i].levels, at) > all.own[i]) continue;
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += std::uint64_t{all.colors[i].weight} *
                          static_cast<std::uint64_t>(all.colors[i].levels[c]);
            sum[3] += all.colors[i].weight;
        }
        if (sum[3] == 0) break;
        level5 mean{};
        for (std::size_t c = 0; c < 3; ++c)
            mean[c] = static_cast<int>((2 * sum[c] + sum[3]) / (2 * sum[3]));
        const std::uint64_t e = measure_backdrop(all, mean);
        if (mean == at || e >= error) break;
        at = mean;
        error = e;
    }
    for (bool stepped = true; stepped;) {
        stepped = false;
        for (std::size_t c = 0; c < 3; ++c)
            for (const int way : {-1, 1}) {
                level5 to = at;
                to[c] += way;
                if (to[c] < 0 || to[c] > (1 << bits) - 1) continue;
                const std::uint64_t e = measure_backdrop(all, to);
                if (e >= error) continue;
                at = to;
                error = e;
                stepped = true;
            }
    }
    if (at == start) return false;
    for (palette& pal : palette_set) pal[0] = color_of(at, bits);
    return true;
}

// Groups and palettes being fitted, every tile (or frame) in its best group, and their error.
struct fit_state {
    group_palettes groups;
    std::uint64_t error = 0;
};

// Rounds while they lower the error: the `stale` palettes fitted to their tiles, then every
// tile to its best group. A palette fitted to the tiles it still serves would stay as it is.
void run_rounds(const color_index& index, palette_layout layout, int rounds,
                std::vector<bool> stale, nearest_table& table, worker_pool& pool, fit_state& s) {
    const std::size_t pal_cnt = s.groups.palette_set.size();
    const bool backdrop = shares_backdrop(layout, pal_cnt);
    for (int round = 0; round < rounds && s.error > 0; ++round) {
        group_palettes next = s.groups;
        pool.run(pal_cnt, [&](std::size_t g) {
            if (stale[g])
                fit_group_palette(index, s.groups.tile_groups, g, layout, backdrop,
                                  next.palette_set[g]);
        });
        // The backdrop serves every group: moved, it makes every palette stale.
        const bool moved = backdrop && fit_backdrop(index, s.groups.tile_groups, layout.color_bits,
                                                    next.palette_set, pool);
        fill_nearest_table(index, next.palette_set, layout, table, pool);
        const std::uint64_t error = assign_best_groups(index, table, next.tile_groups, pool).total;
        if (error >= s.error) return;
        // Only the groups that a tile (or frame) left or joined.
        stale.assign(pal_cnt, moved);
        for (std::size_t t = 0; t < next.tile_groups.size(); ++t)
            if (next.tile_groups[t] != s.groups.tile_groups[t])
                stale[next.tile_groups[t]] = stale[s.groups.tile_groups[t]] = true;
        s = {std::move(next), error};
    }
}

} // namespace

group_palettes fit_with_pool(const tiled_picture& picture, const group_palettes& start,
                             palette_layout layout, int rounds, worker_pool& pool) {
    const std::size_t pal_cnt = start.palette_set.size();
    if (picture.tile_set.empty() || pal_cnt == 0 || rounds < 1 || layout.slots > most_fitted_slots)
        return start;
    const color_index index =
        index_colors(picture, pal_cnt, error_levels::five_bit, layout.color_bits);
    const std::size_t frame_tiles = picture.frame_tiles;
    fit_state s{start, 0};
    if (frame_tiles > 1)
        s.groups.tile_groups = gather_frame_groups(s.groups.tile_groups, frame_tiles);
    nearest_table table;
    fill_nearest_table(index, s.groups.palette_set, layout, table, pool);
    s.error = assign_best_groups(index, table, s.groups.tile_groups, pool).total;
    run_rounds(index, layout, rounds, std::vector<bool>(pal_cnt, true), table, pool, s);
    if (frame_tiles > 1)
        s.groups.tile_groups =
            spread_frame_groups(s.groups.tile_groups, frame_tiles, picture.tile_set.size());
    return std::move(s.groups);
}

} // namespace vardel::refine

namespace vardel {

group_palettes fit_nearest_palettes(const tiled_picture& picture, const group_palettes& start,
                                    palette_layout layout, int rounds) {
    // Fitting a palette compares each of its tiles' colors with every palette color many times
    // over: threads pay for small pictures too.
    worker_pool pool(
        threads_for_work(picture.tile_set.size() * pixels_per_tile * start.palette_set.size(),
                         refine::work_per_thread));
    return refine::fit_with_pool(picture, start, layout, rounds, pool);
}

} // namespace vardel
