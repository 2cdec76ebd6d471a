// Group palettes: every group's palette is reduced from all pixels of its tiles.
#include "common/threads.h"
#include "quantize/quantize.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace vardel {
namespace {

// The tiles of every group, groups one after the other, each group's tiles in tile order:
// tiles of group g are members[starts[g]] .. members[starts[g + 1] - 1].
struct group_members {
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> members;
};

group_members list_group_members(std::span<const std::uint8_t> tile_groups, int pal_cnt) {
    group_members m;
    m.starts.assign(static_cast<std::size_t>(pal_cnt) + 1, 0);
    for (const std::uint8_t g : tile_groups)
        if (g < pal_cnt) ++m.starts[g + 1u];
    for (std::size_t g = 0; g < static_cast<std::size_t>(pal_cnt); ++g)
        m.starts[g + 1] += m.starts[g];
    m.members.resize(m.starts.back());
    std::vector<std::size_t> next(m.starts.begin(), m.starts.end() - 1);
    for (std::size_t t = 0; t < tile_groups.size(); ++t)
        if (tile_groups[t] < pal_cnt)
            m.members[next[tile_groups[t]]++] = static_cast<std::uint32_t>(t);
    return m;
}

// Counts the opaque pixels of one tile.
void count_shown_colors(color_counts& counts, const tile_pixels& tile, tile_mask mask) {
    if (mask == 0) {
        count_colors(counts, tile);
        return;
    }
    std::array<color6, pixels_per_tile> shown;
    std::size_t n = 0;
    for (std::size_t o = 0; o < tile.size(); ++o)
        if (((mask >> o) & 1) == 0) shown[n++] = tile[o];
    count_colors(counts, std::span(shown).first(n));
}

// The palette of group g, reduced from the opaque pixels of its tiles into the slots from
// layout.first_color on. The pixels are counted straight from the tiles, never gathered into one
// list.
palette build_palette(std::span<const tile_pixels> tile_set, std::span<const tile_mask> tile_masks,
                      const group_members& groups, std::size_t g, palette_layout layout,
                      color_counts& counts) {
    palette slots(static_cast<std::size_t>(layout.slots));
    if (layout.first_color == 1) slots[0] = transparent_color;
    for (std::size_t i = groups.starts[g]; i < groups.starts[g + 1]; ++i) {
        const std::uint32_t t = groups.members[i];
        count_shown_colors(counts, tile_set[t], mask_at(tile_masks, t));
    }
    const std::span<color6> reduced =
        std::span(slots).subspan(static_cast<std::size_t>(layout.first_color));
    const std::size_t written = reduce_counted_colors(counts, reduced);
    // A console of fewer levels than the GBA's 5 bits shows each color at its step's level,
    // which the ditherer then diffuses against.
    if (layout.color_bits < gba_color_bits)
        for (color6& c : reduced.first(written)) c = snap_color(c, layout.color_bits);
    // The ditherer keeps the lowest slot on a tie, so copies of the last color never win.
    if (written > 0)
        std::fill(reduced.begin() + static_cast<std::ptrdiff_t>(written), reduced.end(),
                  reduced[written - 1]);
    return slots;
}

// A second thread from one and a half megapixels on: each thread counts and reduces in memory of
// its own, up to 5 MB where a group holds every color (a table of every color, the colors and
// their tree); two halve the stage and keep the run's peak where the cut put it.
constexpr std::size_t pixels_per_thread = std::size_t{3} << 19;
constexpr std::size_t most_palette_threads = 2;

} // namespace

std::vector<palette> build_group_palettes(std::span<const tile_pixels> tile_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_cnt,
                                          palette_layout layout,
                                          std::span<const tile_mask> tile_masks) {
    const auto group_count = static_cast<std::size_t>(pal_cnt);
    const group_members groups = list_group_members(tile_groups, pal_cnt);
    std::vector<palette> palette_set(group_count);
    // Groups are reduced side by side, each on its own; the largest are taken first so that no
    // thread is left with a large one at the end.
    std::vector<std::size_t> order(group_count);
    for (std::size_t g = 0; g < group_count; ++g) order[g] = g;
    const auto size = [&](std::size_t g) { return groups.starts[g + 1] - groups.starts[g]; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return size(a) != size(b) ? size(a) > size(b) : a < b;
    });
    const std::size_t threads =
        std::min(group_count, threads_for_work(tile_set.size() * pixels_per_tile, pixels_per_thread,
                                               most_palette_threads));
    std::atomic<std::size_t> next{0};
    run_parts(threads, threads, [&](std::size_t) {
        color_counts counts;
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < group_count;)
            palette_set[order[i]] =
                build_palette(tile_set, tile_masks, groups, order[i], layout, counts);
    });
    return palette_set;
}

} // namespace vardel
