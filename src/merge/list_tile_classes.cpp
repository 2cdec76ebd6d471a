// Classes of equal tiles, and what each looks like in the picture's colors.
#include "merge/merge_steps.h"

#include <unordered_map>

namespace vardel::merge {
namespace {

tile_key key_of(const tile_indices& slots, flip f, std::uint8_t share_group) {
    tile_key key;
    for (std::size_t o = 0; o < pixels_per_tile; ++o) key[o] = slots[flipped_offset(o, f)];
    key.back() = share_group;
    return key;
}

} // namespace

std::vector<tile_class> list_tile_classes(std::span<const tile_indices> index_tiles,
                                          std::span<const std::uint8_t> tile_groups,
                                          tile_sharing sharing) {
    std::vector<tile_class> classes;
    std::unordered_map<tile_key, std::uint32_t, tile_key_hash> known;
    known.reserve(index_tiles.size());
    const flip flips = sharing.flips ? flip_count : 1;
    for (std::size_t t = 0; t < index_tiles.size(); ++t) {
        const std::uint8_t share_group = sharing.across_groups ? 0 : tile_groups[t];
        bool found = false;
        // In the order the -d writer tries them, so that it finds the flips chosen here.
        for (flip f = 0; f < flips && !found; ++f) {
            const auto at = known.find(key_of(index_tiles[t], f, share_group));
            if (at == known.end()) continue;
            classes[at->second].members.push_back({static_cast<std::uint32_t>(t), f});
            found = true;
        }
        if (found) continue;
        known.emplace(key_of(index_tiles[t], 0, share_group),
                      static_cast<std::uint32_t>(classes.size()));
        classes.push_back({index_tiles[t], {{static_cast<std::uint32_t>(t), 0}}});
    }
    return classes;
}

std::vector<class_feature> describe_classes(std::span<const tile_class> classes,
                                            std::span<const tile_pixels> tile_set) {
    std::vector<class_feature> features(classes.size(), class_feature{});
    for (std::size_t c = 0; c < classes.size(); ++c) {
        for (const class_member& m : classes[c].members) {
            const tile_pixels& tile = tile_set[m.tile];
            for (std::size_t o = 0; o < pixels_per_tile; ++o) {
                // The member's pixel that the class's slot at o shows.
                const color6 p = tile[flipped_offset(o, m.f)];
                const std::size_t block = (o / tile_size / 2) * block_side + (o % tile_size) / 2;
                features[c][3 * block] += p.blue;
                features[c][3 * block + 1] += p.green;
                features[c][3 * block + 2] += p.red;
            }
        }
    }
    return features;
}

} // namespace vardel::merge
