// Private to the tile budget: classes of equal tiles, their features, and the merging.
#pragma once

#include "merge/merge.h"

#include <array>

namespace vardel::merge {

// A tile of the picture that shows its class's slots mirrored by `f`.
struct class_member {
    std::uint32_t tile = 0;
    flip f = 0;
};

// The tiles that -d stores as one: equal, or mirrored where that is allowed.
struct tile_class {
    tile_indices slots{}; // as its first tile shows them
    std::vector<class_member> members;
};

std::vector<tile_class> list_tile_classes(std::span<const tile_indices> index_tiles,
                                          std::span<const std::uint8_t> tile_groups,
                                          tile_sharing sharing);

// What a class looks like, in the picture's colors: the sums of its tiles' colors over each 2x2
// block of pixels (4 x 4 blocks, blue, green and red), mirrored to the class's slots.
inline constexpr std::size_t block_side = 4;
inline constexpr std::size_t feature_size = 3 * block_side * block_side;
using class_feature = std::array<std::int32_t, feature_size>;

std::vector<class_feature> describe_classes(std::span<const tile_class> classes,
                                            std::span<const tile_pixels> tile_set);

// One merge: the cluster numbered `gone` (by its first class), mirrored by `f`, joins the
// cluster numbered `into`.
struct class_join {
    std::uint32_t into = 0, gone = 0;
    flip f = 0;
};

// Merges clusters of classes, first each class alone, the pair that adds the least squared error
// to the clusters' mean features first, until `clusters` remain or no pair may merge: classes
// of different `class_groups` never do. Each pair is tried only among near neighbours, found by
// sorting the classes along a few fixed directions. Returns the merges in the order made.
std::vector<class_join> cluster_classes(std::span<const class_feature> features,
                                        std::span<const tile_class> classes,
                                        std::span<const std::int32_t> class_groups,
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
