// The tile budget: classes of equal tiles merged into clusters, each shown by one kept tile.
#include "common/threads.h"
#include "merge/merge_steps.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <system_error>

namespace vardel {
namespace {

using namespace merge;

// A tile of a cluster, mirrored by `f` to the cluster's first class.
struct cluster_tile {
    std::uint32_t tile = 0;
    flip f = 0;
};

// The mean of the tiles, pixel by pixel, each mirrored to the cluster's first class; levels
// rounded to the nearest.
tile_pixels mean_tile(std::span<const cluster_tile> tiles, std::span<const tile_pixels> tile_set) {
    std::array<std::uint32_t, 3 * pixels_per_tile> sums{};
    for (const cluster_tile& t : tiles)
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const color6 p = tile_set[t.tile][flipped_offset(o, t.f)];
            sums[3 * o] += p.blue;
            sums[3 * o + 1] += p.green;
            sums[3 * o + 2] += p.red;
        }
    const auto n = static_cast<std::uint32_t>(tiles.size());
    auto mean = [&](std::size_t k) { return static_cast<std::uint8_t>((sums[k] + n / 2) / n); };
    tile_pixels m;
    for (std::size_t o = 0; o < pixels_per_tile; ++o)
        m[o] = {mean(3 * o), mean(3 * o + 1), mean(3 * o + 2)};
    return m;
}

// Clusters given their kept tiles on one thread at a time, and enough tiles for threads.
constexpr std::size_t clusters_per_part = 64;
constexpr std::size_t tiles_worth_threads = 4096;

// The tiles as the clusters show them: a cluster of one class keeps its slots, any other shows
// all its tiles by its kept tile, the mean of its tiles dithered as `how` says on its own, each
// tile mirrored as it lies in the cluster.
std::vector<tile_indices> show_clusters(std::span<const std::vector<clustered_class>> clusters,
                                        std::span<const tile_class> classes,
                                        const tiled_picture& picture, const converted_tiles& start,
                                        palette_layout layout, dithering how) {
    const std::span<const tile_pixels> tile_set = picture.tile_set;
    const std::span<const std::uint8_t> tile_groups = start.groups.tile_groups;
    const std::span<const palette> palette_set = start.groups.palette_set;
    std::vector<tile_indices> shown = start.index_tiles;
    const std::size_t parts = (clusters.size() + clusters_per_part - 1) / clusters_per_part;
    const std::size_t threads = tile_set.size() < tiles_worth_threads
                                    ? 1
                                    : std::min({count_usable_cores(), most_threads, parts});
    run_parts(parts, threads, [&](std::size_t p) {
        const std::size_t end = std::min(clusters.size(), (p + 1) * clusters_per_part);
        for (std::size_t k = p * clusters_per_part; k < end; ++k) {
            if (clusters[k].size() == 1) continue; // its tiles stay as they are
            std::vector<cluster_tile> tiles;
            for (const clustered_class& c : clusters[k])
                for (const class_member& m : classes[c.index].members)
                    tiles.push_back({m.tile, static_cast<flip>(m.f ^ c.f)});
            // What shows the tiles best in all, as near as squared errors tell: their mean,
            // with the transparent pixels that all of them have where the first one has.
            const tile_mask mask = picture.mask_of(tiles.front().tile);
            const tile_indices kept =
                dither_tile(how, mean_tile(tiles, tile_set), mask,
                            palette_set[tile_groups[tiles.front().tile]], layout);
            for (const cluster_tile& t : tiles)
                for (std::size_t o = 0; o < pixels_per_tile; ++o)
                    shown[t.tile][o] = kept[flipped_offset(o, t.f)];
        }
    });
    return shown;
}

// The classes that may merge, numbered alike: those of one group, and with transparent pixels
// those whose first tiles have them in the same places.
std::vector<std::int32_t> list_class_groups(std::span<const tile_class> classes,
                                            std::span<const std::uint8_t> tile_groups,
                                            std::span<const tile_mask> tile_masks) {
    std::vector<std::int32_t> class_groups(classes.size());
    std::map<std::pair<std::uint8_t, tile_mask>, std::int32_t> numbers;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const std::uint32_t first = classes[c].members.front().tile;
        const std::pair key{tile_groups[first], mask_at(tile_masks, first)};
        class_groups[c] =
            numbers.try_emplace(key, static_cast<std::int32_t>(numbers.size())).first->second;
    }
    return class_groups;
}

// Undoing merges to spend the tiles that kept tiles shared by chance leave over (flat tiles of
// different palettes often keep the same slots): each undone merge adds at most one kept tile.
constexpr int most_undo_rounds = 4;

} // namespace

converted_tiles merge_alike_tiles(const tiled_picture& picture, const converted_tiles& shown_tiles,
                                  palette_layout layout, dithering how, tile_budget budget) {
    const std::span<const tile_pixels> tile_set = picture.tile_set;
    const std::span<const tile_mask> tile_masks = picture.tile_masks;
    const std::span<const std::uint8_t> tile_groups = shown_tiles.groups.tile_groups;
    const std::span<const tile_indices> index_tiles = shown_tiles.index_tiles;
    const std::size_t max_tiles = budget.max_tiles;
    const tile_sharing sharing = budget.sharing;
    converted_tiles merged = shown_tiles;
    if (max_tiles == 0 || list_tile_classes(index_tiles, tile_groups, sharing).size() <= max_tiles)
        return merged;
    // Merged only within a group: a kept tile's slots mean other colors in another palette.
    tile_sharing within_groups = sharing;
    within_groups.across_groups = false;
    const std::vector<tile_class> classes =
        list_tile_classes(index_tiles, tile_groups, within_groups);
    const std::vector<std::int32_t> class_groups =
        list_class_groups(classes, tile_groups, tile_masks);
    // Mirrored tiles would mirror the transparent pixels too.
    const bool flips = sharing.flips && tile_masks.empty();
    const std::vector<class_join> joins = cluster_classes(describe_classes(classes, tile_set),
                                                          classes, class_groups, max_tiles, flips);
    // All merges made, and then as many undone as the tiles left over allow. Where the groups
    // alone hold more kept tiles than the budget, the merges go as far as they can.
    auto show_after = [&](std::size_t count) {
        return show_clusters(clusters_after(joins, count, classes.size()), classes, picture,
                             shown_tiles, layout, how);
    };
    std::size_t count = joins.size();
    merged.index_tiles = show_after(count);
    std::size_t kept = list_tile_classes(merged.index_tiles, tile_groups, sharing).size();
    for (int round = 0; round < most_undo_rounds && kept < max_tiles && count > 0; ++round) {
        count -= std::min(count, max_tiles - kept);
        std::vector<tile_indices> shown = show_after(count);
        kept = list_tile_classes(shown, tile_groups, sharing).size();
        merged.index_tiles = std::move(shown);
    }
    return merged;
}

} // namespace vardel
