// The nearest color of every palette for every color of the picture.
#include "refine/refine_steps.h"

#include <algorithm>
#include <array>

namespace vardel::refine {
namespace {

constexpr std::size_t colors_per_part = 2048;

// Levels of a run of colors side by side, so that one palette color is compared with all of
// them at once.
struct color_run {
    std::array<std::int16_t, colors_per_part> blue{}, green{}, red{};
    std::array<std::uint16_t, colors_per_part> best{};
    std::array<std::uint8_t, colors_per_part> slot{};
};

void fill_part(const color_index& index, std::span<const palette> palette_set,
               const std::vector<bool>& changed, std::size_t first, part_range colors,
               nearest_table& table, color_run& run) {
    const std::size_t n = colors.end - colors.begin;
    for (std::size_t i = 0; i < n; ++i) {
        const color6 c = index.colors[colors.begin + i];
        run.blue[i] = c.blue;
        run.green[i] = c.green;
        run.red[i] = c.red;
    }
    for (std::size_t g = 0; g < palette_set.size(); ++g) {
        if (!changed[g]) continue;
        // Only the part's own colors: a small picture's part holds a few of the 2048.
        std::fill_n(run.best.begin(), n, std::uint16_t{0xffff});
        std::fill_n(run.slot.begin(), n, static_cast<std::uint8_t>(first));
        const palette& pal = palette_set[g];
        for (std::size_t s = first; s < pal.size(); ++s) {
            const std::int16_t blue = pal[s].blue, green = pal[s].green, red = pal[s].red;
            for (std::size_t i = 0; i < n; ++i) {
                const std::int16_t db = static_cast<std::int16_t>(run.blue[i] - blue);
                const std::int16_t dg = static_cast<std::int16_t>(run.green[i] - green);
                const std::int16_t dr = static_cast<std::int16_t>(run.red[i] - red);
                // At most 3 * 63^2 = 11907: 16 bits hold every distance.
                const auto d = static_cast<std::uint16_t>(db * db + dg * dg + dr * dr);
                const bool nearer = d < run.best[i];
                run.best[i] = nearer ? d : run.best[i];
                run.slot[i] = nearer ? static_cast<std::uint8_t>(s) : run.slot[i];
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            table.error[(colors.begin + i) * table.stride + g] = run.best[i];
            table.slot[(colors.begin + i) * table.stride + g] = run.slot[i];
        }
    }
}

} // namespace

void fill_nearest_table(const color_index& index, std::span<const palette> palette_set,
                        palette_layout layout, nearest_table& table, worker_pool& pool) {
    const std::size_t pal_cnt = palette_set.size();
    const std::size_t stride = (pal_cnt + 7) / 8 * 8;
    std::vector<bool> changed(pal_cnt, true);
    if (table.pal_cnt == pal_cnt && table.error.size() == index.colors.size() * stride) {
        // In later rounds most palettes stay as they were.
        for (std::size_t g = 0; g < pal_cnt; ++g)
            changed[g] = palette_set[g] != table.filled_for[g];
    } else {
        table.pal_cnt = pal_cnt;
        table.stride = stride;
        // The padding entries stay 0 and add nothing.
        table.error.assign(index.colors.size() * stride, 0);
        table.slot.assign(index.colors.size() * stride, 0);
    }
    table.filled_for.assign(palette_set.begin(), palette_set.end());
    const auto first = static_cast<std::size_t>(layout.first_color);
    const std::size_t parts = count_parts(index.colors.size(), colors_per_part);
    pool.run(parts, [&](std::size_t part) {
        auto run = std::make_unique<color_run>();
        fill_part(index, palette_set, changed, first,
                  range_of_part(index.colors.size(), parts, part), table, *run);
    });
}

} // namespace vardel::refine
