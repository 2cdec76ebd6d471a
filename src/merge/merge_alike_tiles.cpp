// The tile budget: classes of equal tiles merged into clusters, each shown by one kept tile.
#include "common/threads.h"
#include "merge/merge_steps.h"

#include <algorithm>
#include <unordered_set>

namespace vardel {
namespace {

using namespace merge;

// A tile of a cluster, mirrored by `f` to the cluster's first class.
struct cluster_tile {
    std::uint32_t tile = 0;
    flip f = 0;
};

// What shows the tiles of a cluster best, as near as squared errors tell: each pixel the mean of
// the tiles that are opaque there, mirrored to the cluster's first class, levels rounded to the
// nearest; transparent where all of them are.
struct mean_of_tiles {
    tile_pixels pixels{};
    tile_mask mask = all_transparent;
    std::array<std::uint32_t, pixels_per_tile> opaque{}; // tiles opaque at each pixel
};

mean_of_tiles mean_tile(std::span<const cluster_tile> tiles, const tiled_picture& picture) {
    std::array<std::uint32_t, 3 * pixels_per_tile> sums{};
    mean_of_tiles m;
    for (const cluster_tile& t : tiles) {
        const tile_mask mask = picture.mask_of(t.tile);
        const tile_pixels& pixels = picture.tile_set[t.tile];
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const std::size_t from = flipped_offset(o, t.f);
            if (((mask >> from) & 1) != 0) continue;
            const color6 p = pixels[from];
            sums[3 * o] += p.blue;
            sums[3 * o + 1] += p.green;
            sums[3 * o + 2] += p.red;
            ++m.opaque[o];
        }
    }
    for (std::size_t o = 0; o < pixels_per_tile; ++o) {
        const std::uint32_t n = m.opaque[o];
        if (n == 0) continue;
        m.mask &= ~(tile_mask{1} << o);
        auto mean = [&](std::size_t k) { return static_cast<std::uint8_t>((sums[k] + n / 2) / n); };
        m.pixels[o] = {mean(3 * o), mean(3 * o + 1), mean(3 * o + 2)};
    }
    return m;
}

std::uint64_t squared_error(const mean_of_tiles& m, const tile_indices& slots, const palette& pal) {
    std::uint64_t error = 0;
    for (std::size_t o = 0; o < pixels_per_tile; ++o) {
        if (m.opaque[o] == 0) continue;
        const color6 a = m.pixels[o], b = pal[slots[o]];
        const int db = a.blue - b.blue, dg = a.green - b.green, dr = a.red - b.red;
        error +=
            std::uint64_t{m.opaque[o]} * static_cast<std::uint64_t>(db * db + dg * dg + dr * dr);
    }
    return error;
}

// A cluster as it will be shown: the slots of its kept tile and its group.
struct kept_tile {
    tile_indices slots{};
    std::uint8_t group = 0;
};

// Clusters given their kept tiles on one thread at a time, and enough tiles for threads.
constexpr std::size_t clusters_per_part = 16;
constexpr std::size_t tiles_worth_threads = 4096;

// The kept tile of every cluster: a cluster of one class keeps its slots and group; any other
// shows its tiles' mean dithered as `how` says on its own, in the palette of one of its tiles'
// groups, the one that shows the mean with the least squared error (the first of equals).
std::vector<kept_tile> keep_tiles(std::span<const std::vector<clustered_class>> clusters,
                                  const class_members& members, const tile_classes& classes,
                                  const tiled_picture& picture, const converted_tiles& start,
                                  palette_layout layout, dithering how) {
    const std::span<const std::uint8_t> tile_groups = start.groups.tile_groups;
    const std::span<const palette> palette_set = start.groups.palette_set;
    std::vector<kept_tile> kept(clusters.size());
    const std::size_t parts = (clusters.size() + clusters_per_part - 1) / clusters_per_part;
    const std::size_t threads = picture.tile_set.size() < tiles_worth_threads
                                    ? 1
                                    : std::min({count_usable_cores(), most_threads, parts});
    run_parts(parts, threads, [&](std::size_t p) {
        const std::size_t end = std::min(clusters.size(), (p + 1) * clusters_per_part);
        std::vector<cluster_tile> tiles;
        for (std::size_t k = p * clusters_per_part; k < end; ++k) {
            const std::uint32_t first = classes.first_tile[clusters[k].front().index];
            if (clusters[k].size() == 1) {
                kept[k] = {start.index_tiles[first], tile_groups[first]};
                continue;
            }
            tiles.clear();
            std::vector<std::uint8_t> groups;
            for (const clustered_class& c : clusters[k]) {
                for (std::uint32_t m = members.starts[c.index]; m < members.starts[c.index + 1];
                     ++m) {
                    const std::uint32_t t = members.tiles[m];
                    tiles.push_back({t, static_cast<flip>(classes.flip_of[t] ^ c.f)});
                }
                groups.push_back(tile_groups[classes.first_tile[c.index]]);
            }
            std::sort(groups.begin(), groups.end());
            groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
            const mean_of_tiles mean = mean_tile(tiles, picture);
            std::uint64_t least = 0;
            for (const std::uint8_t g : groups) {
                const tile_indices slots =
                    dither_tile(how, mean.pixels, mean.mask, palette_set[g], layout);
                const std::uint64_t error = squared_error(mean, slots, palette_set[g]);
                if (g == groups.front() || error < least) {
                    least = error;
                    kept[k] = {slots, g};
                }
            }
        }
    });
    return kept;
}

// How many distinct tiles -d stores for the kept tiles (each cluster shows one, mirrored).
std::size_t count_stored(std::span<const kept_tile> kept, tile_sharing sharing) {
    std::vector<tile_indices> slots;
    std::vector<std::uint8_t> groups;
    std::vector<std::uint32_t> all;
    for (const kept_tile& k : kept) {
        all.push_back(static_cast<std::uint32_t>(slots.size()));
        slots.push_back(k.slots);
        groups.push_back(k.group);
    }
    return count_tile_classes(slots, groups, sharing, all);
}

// Undoing merges to spend the tiles that kept tiles shared by chance leave over (flat tiles of
// different palettes often keep the same slots): each undone merge adds at most one kept tile.
constexpr int most_undo_rounds = 4;

} // namespace

converted_tiles merge_alike_tiles(const tiled_picture& picture, converted_tiles shown,
                                  palette_layout layout, dithering how, tile_budget budget) {
    const std::size_t max_tiles = budget.max_tiles;
    const tile_sharing sharing = budget.sharing;
    if (max_tiles == 0) return shown;
    // Classes of one group, each of whose tiles shows the same colors: those merge. A kept
    // tile may take its tiles to another palette, so that any budget can be met.
    tile_sharing within_groups = sharing;
    within_groups.across_groups = false;
    const tile_classes classes =
        list_tile_classes(shown.index_tiles, shown.groups.tile_groups, within_groups);
    // Sharing across groups makes a class of at most one class of each group.
    const std::size_t within = classes.first_tile.size();
    if (within <= max_tiles) return shown;
    if (within <= max_tiles * shown.groups.palette_set.size() &&
        count_tile_classes(shown.index_tiles, shown.groups.tile_groups, sharing,
                           classes.first_tile) <= max_tiles)
        return shown;
    const class_members members = list_class_members(classes);
    std::vector<std::uint32_t> weights(classes.first_tile.size());
    for (std::size_t c = 0; c < weights.size(); ++c)
        weights[c] = members.starts[c + 1] - members.starts[c];
    const std::vector<class_join> joins = cluster_classes(
        describe_classes(members, classes, picture), weights, max_tiles, sharing.flips);
    // All merges made, and then as many undone as the tiles left over allow.
    const std::size_t class_count = classes.first_tile.size();
    std::size_t count = joins.size();
    std::vector<std::vector<clustered_class>> clusters = clusters_after(joins, count, class_count);
    std::vector<kept_tile> kept =
        keep_tiles(clusters, members, classes, picture, shown, layout, how);
    std::size_t stored = count_stored(kept, sharing);
    for (int round = 0; round < most_undo_rounds && stored < max_tiles && count > 0; ++round) {
        count -= std::min(count, max_tiles - stored);
        clusters = clusters_after(joins, count, class_count);
        kept = keep_tiles(clusters, members, classes, picture, shown, layout, how);
        stored = count_stored(kept, sharing);
    }
    // Every tile of a cluster of several classes shows its kept tile, in the kept tile's group.
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        if (clusters[k].size() == 1) continue;
        for (const clustered_class& c : clusters[k])
            for (std::uint32_t m = members.starts[c.index]; m < members.starts[c.index + 1]; ++m) {
                const std::uint32_t t = members.tiles[m];
                const flip f = static_cast<flip>(classes.flip_of[t] ^ c.f);
                for (std::size_t o = 0; o < pixels_per_tile; ++o)
                    shown.index_tiles[t][o] = kept[k].slots[flipped_offset(o, f)];
                shown.groups.tile_groups[t] = kept[k].group;
            }
    }
    return shown;
}

} // namespace vardel
