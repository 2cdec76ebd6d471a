// Private to the tile budget: classes of equal tiles, their features, and the merging.
#pragma once

#include "merge/merge.h"

#include <array>

namespace vardel::merge {

// The tiles that -d stores as one (equal, or mirrored where that is allowed), numbered in the
// order of their first tiles: each tile's class, and the mirroring by which it shows the slots
// of its class's first tile.
struct tile_classes {
    std::vector<std::uint32_t> class_of;
    std::vector<flip> flip_of;
    std::vector<std::uint32_t> first_tile; // of each class
};

tile_classes list_tile_classes(std::span<const tile_indices> index_tiles,
                               std::span<const std::uint8_t> tile_groups, tile_sharing sharing);

// How many classes the tiles numbered in `tiles` make.
std::size_t count_tile_classes(std::span<const tile_indices> index_tiles,
                               std::span<const std::uint8_t> tile_groups, tile_sharing sharing,
                               std::span<const std::uint32_t> tiles);

// The tiles of each class in tile order, as one list: class c's are
// tiles[starts[c]] to tiles[starts[c + 1] - 1].
struct class_members {
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> tiles;
};
class_members list_class_members(const tile_classes& classes);

// What a class looks like, in the picture's colors, over 2x2 blocks of pixels (4 x 4 blocks):
// the mean over its tiles, mirrored to its first tile, of each block's blue, green and red sums
// of its opaque pixels (0..252, transparent pixels counting as black), then of each block's
// opacity, 63 for each opaque pixel. Opacity is a color like the others, so that a merge of
// tiles whose transparent pixels differ costs what showing those pixels costs.
inline constexpr std::size_t block_side = 4;
inline constexpr std::size_t blocks = block_side * block_side;
inline constexpr std::size_t feature_size = 4 * blocks;
inline constexpr std::size_t opacity_start = 3 * blocks;
using class_feature = std::array<std::uint8_t, feature_size>;

std::vector<class_feature> describe_classes(const class_members& members,
                                            const tile_classes& classes,
                                            const tiled_picture& picture);

// One merge: the cluster numbered `gone` (by its first class), mirrored by `f`, joins the
// cluster numbered `into`, a lower number.
struct class_join {
    std::uint32_t into = 0, gone = 0;
    flip f = 0;
};

// Merges clusters of classes (`weights` tiles each), first each class alone, until `clusters`
// remain: in rounds, each cluster finds its cheapest pair (the least squared error the merge
// adds to the clusters' mean features, Ward's criterion, mirrorings tried where `flips`) among
// near neighbours found by sorting along a few fixed directions; of the pairs that are each
// other's cheapest, the cheapest ones merge, as many as half the merges still to make. Returns
// the merges in the order made. The same on any number of threads.
std::vector<class_join> cluster_classes(std::vector<class_feature> features,
                                        std::span<const std::uint32_t> weights,
                                        std::size_t clusters, bool flips);

// A class in a cluster, mirrored by `f` to the cluster's first class.
struct clustered_class {
    std::uint32_t index = 0;
    flip f = 0;
};

// The clusters of `class_count` classes after the first `count` of `joins`, each with its
// classes in order, in the order of their first classes.
std::vector<std::vector<clustered_class>>
clusters_after(std::span<const class_join> joins, std::size_t count, std::size_t class_count);

} // namespace vardel::merge
