// Palettes that must stay as they are: only the tiles choose, and where the palettes hold GBA
// colors, the low bit of each 6-bit level that the GBA drops.
#include "refine/refine_steps.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vardel {
namespace {

// Every tile (every frame) to the palette nearest to its pixels on `levels`, as a round of the
// refinement moves it; a tile that no palette serves better than group 0 stays there.
std::vector<std::uint8_t> assign_nearest(const tiled_picture& picture,
                                         std::span<const palette> palette_set,
                                         palette_layout layout, error_levels levels) {
    worker_pool pool(
        threads_for_work(picture.tile_set.size() * palette_set.size(), refine::work_per_thread));
    const refine::color_index index =
        refine::index_colors(picture, palette_set.size(), levels, layout.color_bits);
    refine::nearest_table table;
    refine::fill_nearest_table(index, palette_set, layout, table, pool);
    std::vector<std::uint8_t> groups(index.starts.size() - 1, 0); // by frame
    refine::assign_best_groups(index, table, groups, pool);
    if (picture.frame_tiles == 1) return groups;
    return spread_frame_groups(groups, picture.frame_tiles, picture.tile_set.size());
}

// What the pixels of one palette's tiles tell of its colors' low bits.
struct served_pixels {
    std::vector<std::array<std::uint64_t, 4>> sums; // by slot: blue, green, red and pixels served
    std::unordered_map<std::uint32_t, std::uint64_t> held; // by color id: pixels in a GBA step
};                                                         // of the palette

// The levels of the GBA step of `shown` nearest to the mean of the pixels that it serves.
color6 mean_in_step(color6 shown, const std::array<std::uint64_t, 4>& sum) {
    const auto level = [&](std::uint8_t at, std::uint64_t total) {
        const std::uint64_t mean = total / sum[3];
        return static_cast<std::uint8_t>(std::clamp<std::uint64_t>(mean, at & 0x3e, at | 1));
    };
    return {level(shown.blue, sum[0]), level(shown.green, sum[1]), level(shown.red, sum[2])};
}

// The 6-bit colors of a GBA step that most pixels hold, most first, then the lower color: the
// order does not depend on the map's.
std::vector<color6> most_held(const refine::color_index& index, const served_pixels& p,
                              std::uint32_t step) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> by_count; // pixels, color number
    for (const auto& [id, pixels] : p.held)
        if (gba_color(index.colors[id]) == step)
            by_count.push_back({pixels, color_number(index.colors[id])});
    std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<color6> colors;
    for (const auto& [pixels, code] : by_count)
        colors.push_back({static_cast<std::uint8_t>(code & 63),
                          static_cast<std::uint8_t>((code >> 6) & 63),
                          static_cast<std::uint8_t>(code >> 12)});
    return colors;
}

// A GBA color c stands for the 6-bit levels 2c and 2c + 1 in each channel. A palette color takes
// the levels of its step nearest to the mean of the pixels it serves, as a reduction makes its
// colors; the colors of a palette that share one GBA color take, in slot order, the colors of
// the step that most pixels hold. A picture drawn in those colors then meets them, where a level
// one below would leave an error of +1 in every pixel, which adds up to a visible correction in
// flat areas. Colors that no pixel asks for keep the even levels.
std::vector<palette> match_low_bits(const tiled_picture& picture,
                                    std::span<const std::uint8_t> tile_groups,
                                    palette_layout layout, std::vector<palette> palette_set) {
    const refine::color_index index =
        refine::index_colors(picture, palette_set.size(), error_levels::six_bit);
    if (index.step_bits != 6) return palette_set; // too many colors to tell the low bits
    worker_pool pool(
        threads_for_work(picture.tile_set.size() * palette_set.size(), refine::work_per_thread));
    refine::nearest_table table;
    refine::fill_nearest_table(index, palette_set, layout, table, pool);
    std::vector<served_pixels> served(palette_set.size());
    std::vector<std::unordered_set<std::uint32_t>> steps(palette_set.size());
    for (std::size_t g = 0; g < palette_set.size(); ++g) {
        served[g].sums.resize(palette_set[g].size());
        for (auto s = static_cast<std::size_t>(layout.first_color); s < palette_set[g].size(); ++s)
            steps[g].insert(gba_color(palette_set[g][s]));
    }
    for (std::size_t t = 0; t + 1 < index.starts.size(); ++t) { // by frame
        const std::size_t g = tile_groups[t * picture.frame_tiles];
        for (std::uint32_t i = index.starts[t]; i < index.starts[t + 1]; ++i) {
            const std::uint32_t id = index.ids[i];
            const color6 c = index.colors[id];
            std::array<std::uint64_t, 4>& sum = served[g].sums[table.slot[id * table.stride + g]];
            sum[0] += std::uint64_t{c.blue} * index.counts[i];
            sum[1] += std::uint64_t{c.green} * index.counts[i];
            sum[2] += std::uint64_t{c.red} * index.counts[i];
            sum[3] += index.counts[i];
            if (steps[g].contains(gba_color(c))) served[g].held[id] += index.counts[i];
        }
    }
    for (std::size_t g = 0; g < palette_set.size(); ++g) {
        palette& pal = palette_set[g];
        std::unordered_map<std::uint32_t, std::vector<std::size_t>> sharing; // by GBA color
        for (auto s = static_cast<std::size_t>(layout.first_color); s < pal.size(); ++s)
            sharing[gba_color(pal[s])].push_back(s);
        for (const auto& [step, slots] : sharing) {
            if (slots.size() == 1) {
                if (served[g].sums[slots[0]][3] != 0)
                    pal[slots[0]] = mean_in_step(pal[slots[0]], served[g].sums[slots[0]]);
                continue;
            }
            const std::vector<color6> held = most_held(index, served[g], step);
            for (std::size_t i = 0; i < slots.size() && i < held.size(); ++i)
                pal[slots[i]] = held[i];
        }
    }
    return palette_set;
}

// Every tile (a frame's tiles together) to the first palette that holds each of its colors as the
// GBA shows them, and each pixel to the slot of its color there (of its very 6-bit color where
// several slots hold its GBA color): the picture shown exactly. Nothing when some tile's (some
// frame's) colors lie in no one palette.
std::optional<converted_tiles> show_exactly(const tiled_picture& picture,
                                            std::span<const palette> palette_set,
                                            palette_layout layout) {
    // By palette, the first slot of each GBA color (a console's of fewer bits) and of each 6-bit
    // color.
    const auto shown_color = [&](color6 c) {
        return color_number(snap_color(c, layout.color_bits));
    };
    std::vector<std::unordered_map<std::uint32_t, std::uint8_t>> gba_slot(palette_set.size()),
        color_slot(palette_set.size());
    for (std::size_t g = 0; g < palette_set.size(); ++g)
        for (auto s = static_cast<std::size_t>(layout.first_color); s < palette_set[g].size();
             ++s) {
            gba_slot[g].try_emplace(shown_color(palette_set[g][s]), static_cast<std::uint8_t>(s));
            color_slot[g].try_emplace(color_number(palette_set[g][s]),
                                      static_cast<std::uint8_t>(s));
        }
    converted_tiles exact{{{}, {palette_set.begin(), palette_set.end()}}, {}};
    const auto mask_of = [&](std::size_t t) { return picture.mask_of(t); };
    const auto holds_tile = [&](std::size_t g, std::size_t t) {
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            if (((mask_of(t) >> o) & 1) == 0 &&
                !gba_slot[g].contains(shown_color(picture.tile_set[t][o])))
                return false;
        return true;
    };
    std::size_t g = 0;
    for (std::size_t t = 0; t < picture.tile_set.size(); ++t) {
        const tile_mask mask = mask_of(t);
        // A frame's tiles go to the first palette that holds all of them.
        if (t % picture.frame_tiles == 0) {
            const std::size_t end = std::min(picture.tile_set.size(), t + picture.frame_tiles);
            const auto holds_frame = [&](std::size_t group) {
                for (std::size_t in = t; in < end; ++in)
                    if (!holds_tile(group, in)) return false;
                return true;
            };
            g = 0;
            while (g < palette_set.size() && !holds_frame(g)) ++g;
            if (g == palette_set.size()) return std::nullopt;
        }
        tile_indices slots{};
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            if ((mask >> o) & 1) continue; // slot 0
            const color6 c = picture.tile_set[t][o];
            const auto same = color_slot[g].find(color_number(c));
            slots[o] = same != color_slot[g].end() ? same->second : gba_slot[g].at(shown_color(c));
        }
        exact.groups.tile_groups.push_back(static_cast<std::uint8_t>(g));
        exact.index_tiles.push_back(slots);
    }
    return exact;
}

} // namespace

// Of the even levels and the matched low bits, whichever shows the picture with less error is
// taken (the even levels on a tie), and polished in one sweep: tiles move to a neighbour's
// palette, and GBA colors flip the low bits of their levels, where the dithered picture shows
// better so. With `refine`, where each tile's colors lie in one palette the picture is shown
// exactly; else the tiles take the palettes nearest on 5-bit errors, shown as --refine shows
// pictures and polished with the tiles free to take any palette, and that replaces the
// unrefined result where it shows the picture with less error and no less similarity.
converted_tiles assign_fixed_palettes(const tiled_picture& picture,
                                      std::vector<palette> palette_set, palette_layout layout,
                                      bool refine, bool gba_levels, dither_method method) {
    std::vector<std::uint8_t> tile_groups =
        assign_nearest(picture, palette_set, layout, error_levels::six_bit);
    dithered_groups best = dither_groups(picture, {tile_groups, palette_set}, layout, method, true);
    if (gba_levels) {
        // The tiles that show a GBA color exactly find it on 5-bit errors.
        tile_groups = assign_nearest(picture, palette_set, layout, error_levels::five_bit);
        std::vector<palette> matched =
            match_low_bits(picture, tile_groups, layout, std::move(palette_set));
        tile_groups = assign_nearest(picture, matched, layout, error_levels::six_bit);
        dithered_groups walk = dither_groups(picture, {std::move(tile_groups), std::move(matched)},
                                             layout, method, true);
        if (walk.error < best.error) best = std::move(walk);
    }
    if (refine && best.error != 0) {
        // Where each tile's colors lie in one palette, they are shown exactly, which no
        // refinement can better.
        if (std::optional<converted_tiles> exact =
                show_exactly(picture, best.groups.palette_set, layout))
            return std::move(*exact);
    }
    const polish_moves moves{gba_levels ? color_moves::low_bits : color_moves::none, false};
    dithered_groups polished =
        polish_dithered_groups(picture, best, layout, {method, moves}, {1, 1});
    if (polished.error < best.error) best = std::move(polished);
    if (refine && best.error != 0) {
        // The 5-bit form shows 5-bit levels only: the low bits make no difference to it.
        const dithering shown = dithering_for_refine(method);
        dithered_groups refined = dither_groups(
            picture,
            {assign_nearest(picture, best.groups.palette_set, layout, error_levels::five_bit),
             best.groups.palette_set},
            layout, shown, true);
        const polish_moves anywhere{shown.form == dither_form::six_bit && gba_levels
                                        ? color_moves::low_bits
                                        : color_moves::none,
                                    true};
        refined =
            polish_dithered_groups(picture, std::move(refined), layout, {shown, anywhere}, {32});
        if (refined.error < best.error &&
            measure_similarity(picture, refined.groups, refined.index_tiles, layout.color_bits) >=
                measure_similarity(picture, best.groups, best.index_tiles, layout.color_bits))
            best = std::move(refined);
    }
    return {std::move(best.groups), std::move(best.index_tiles)};
}

} // namespace vardel
