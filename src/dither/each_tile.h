// Private to the ditherer: pictures whose tiles are dithered each on its own, side by side.
#pragma once

#include "common/threads.h"
#include "dither/slot_search.h"

#include <algorithm>
#include <atomic>

namespace vardel::each_tile_detail {

// Tiles are handed out in runs of this many; every thread keeps searches of its own, since a
// search that keeps what it finds changes as it serves.
inline constexpr std::size_t tiles_per_run = 64;
// Below this much work (searches) one thread is quicker than starting more.
inline constexpr std::size_t searches_worth_threads = std::size_t{1} << 20;

// `dither(tile, mask, palette, search)` for every tile with its transparent pixels and its
// group's palette, searched in `form`. A tile's slots depend on nothing but its pixels and its
// palette, so any number of threads gives the same. `searches_per_pixel` is about how many
// searches a pixel costs.
template <class Dither>
std::vector<tile_indices> dither_each(const tiled_picture& picture, const group_palettes& groups,
                                      palette_layout layout, dither_form form,
                                      std::size_t searches_per_pixel, Dither dither) {
    const std::span<const tile_pixels> tile_set = picture.tile_set;
    const std::span<const palette> palette_set = groups.palette_set;
    const std::span<const std::uint8_t> tile_groups = groups.tile_groups;
    std::vector<tile_indices> index_tiles(tile_set.size());
    const std::size_t work = tile_set.size() * pixels_per_tile * searches_per_pixel;
    const std::size_t runs = (tile_set.size() + tiles_per_run - 1) / tiles_per_run;
    const std::size_t threads =
        work < searches_worth_threads ? 1 : std::min({count_usable_cores(), most_threads, runs});
    std::atomic<std::size_t> next_run{0};
    // The searches each palette serves, only of palettes that some tile uses.
    std::vector<std::size_t> served(palette_set.size(), 0);
    for (const std::uint8_t g : tile_groups) served[g] += pixels_per_tile * searches_per_pixel;
    auto dither_runs = [&] {
        // Each thread's share of the work decides whether a palette keeps what it finds.
        std::vector<slot_search> searches(palette_set.size());
        for (std::size_t g = 0; g < palette_set.size(); ++g)
            if (served[g] != 0)
                searches[g] =
                    prepare_slot_search(palette_set[g], layout, served[g] / threads, form);
        for (std::size_t r; (r = next_run.fetch_add(1, std::memory_order_relaxed)) < runs;) {
            const std::size_t end = std::min(tile_set.size(), (r + 1) * tiles_per_run);
            for (std::size_t t = r * tiles_per_run; t < end; ++t)
                index_tiles[t] = dither(tile_set[t], picture.mask_of(t),
                                        palette_set[tile_groups[t]], searches[tile_groups[t]]);
        }
    };
    // One part for each thread, each with searches of its own, taking the runs in turn.
    run_parts(threads, threads, [&](std::size_t) { dither_runs(); });
    return index_tiles;
}

} // namespace vardel::each_tile_detail
