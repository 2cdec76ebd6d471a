// Classes of equal tiles, and what each looks like in the picture's colors.
#include "common/threads.h"
#include "merge/merge_steps.h"

#include <bit>
#include <limits>

namespace vardel::merge {
namespace {

// The key's last byte is the group and its leading bytes are the slots, so the one-byte group test
// settles many mismatches before the longer compare.
bool holds_key(const tile_indices& slots, std::uint8_t share_group, const tile_key& key) {
    return share_group == key.back() && std::memcmp(slots.data(), key.data(), pixels_per_tile) == 0;
}

// Marks an empty table slot. Class numbers count up from 0, so it can't be mistaken for one.
constexpr std::uint32_t no_class = std::numeric_limits<std::uint32_t>::max();

// Classes described on one thread at a time, and enough of them for a thread.
constexpr std::size_t classes_per_part = 1024;
constexpr std::size_t classes_worth_a_thread = 8192;

} // namespace

namespace {

// The classes of `count` items, item i's slots slots_of(i) and the group it shares within
// group_of(i); with `record`, each item's class and flip too.
template <class Slots, class Group>
tile_classes classify(std::size_t count, const Slots& slots_of, const Group& group_of, flip flips,
                      bool record) {
    tile_classes classes;
    if (record) {
        classes.class_of.resize(count);
        classes.flip_of.resize(count);
    }
    // Open addressing over the classes' first items, at most half full: 4 bytes a slot, where a
    // map of keys would hold some 100 bytes a class.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
    // The size is a power of two, so masking with size - 1 wraps a probe: 100 items ask for 200
    // slots and get 256. As half the slots or more stay empty, each probe ends.
    std::vector<std::uint32_t> table(size, no_class);
    const tile_key_hash hash;
    // Items are taken in rising order, so classes are numbered by first appearance and
    // `first_tile` rises too.
    for (std::size_t t = 0; t < count; ++t) {
        const tile_indices& slots = slots_of(t);
        const std::uint8_t group = group_of(t);
        bool found = false;
        // In the order the -d writer tries them, so that it finds the flips chosen here.
        for (flip f = 0; f < flips && !found; ++f) {
            // The item is mirrored, not the class: `f` is the flip that turns this item's slots
            // into those of the class's first item.
            const tile_key key = flipped_key(slots, group, f);
            for (std::size_t at = hash(key) & (size - 1);; at = (at + 1) & (size - 1)) {
                const std::uint32_t c = table[at];
                // Entries are never removed, so an empty slot proves that no class has this key.
                if (c == no_class) break;
                const std::uint32_t first = classes.first_tile[c];
                // Another class may sit here because its hash led to the same run of slots; the
                // probe then moves on.
                if (!holds_key(slots_of(first), group_of(first), key)) continue;
                if (record) {
                    classes.class_of[t] = c;
                    classes.flip_of[t] = f;
                }
                found = true;
                break;
            }
        }
        if (found) continue;
        const auto c = static_cast<std::uint32_t>(classes.first_tile.size());
        // A class is entered once, under its unmirrored key, since later items try their own
        // flips. The probe starts anew because the last one above may have followed a mirrored
        // key.
        std::size_t at = hash(flipped_key(slots, group, 0)) & (size - 1);
        while (table[at] != no_class) at = (at + 1) & (size - 1);
        table[at] = c;
        classes.first_tile.push_back(static_cast<std::uint32_t>(t));
        if (record) {
            classes.class_of[t] = c;
            classes.flip_of[t] = 0;
        }
    }
    return classes;
}

// The feature of class `c`.
void describe_class(const class_members& members, const tile_classes& classes,
                    const tiled_picture& picture, std::size_t c, class_feature& feature) {
    std::array<std::uint32_t, feature_size> sums{};
    for (std::uint32_t k = members.starts[c]; k < members.starts[c + 1]; ++k) {
        const std::uint32_t t = members.tiles[k];
        const tile_pixels& tile = picture.tile_set[t];
        const tile_mask mask = picture.mask_of(t);
        const flip f = classes.flip_of[t];
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            // The member's pixel that the class's slot at o shows.
            const std::size_t from = flipped_offset(o, f);
            // A transparent pixel adds nothing but its tile still counts in the divisor below, so
            // it pulls color and opacity alike toward 0.
            if (((mask >> from) & 1) != 0) continue;
            const color6 p = tile[from];
            // The pixel at o = 27 is in row 3, column 3, which gives block 1 * 4 + 1 = 5.
            const std::size_t block = (o / tile_size / 2) * block_side + (o % tile_size) / 2;
            sums[3 * block] += p.blue;
            sums[3 * block + 1] += p.green;
            sums[3 * block + 2] += p.red;
            // Four opaque pixels make 4 * 63 = 252, so a block's sum per tile fits a byte without
            // dividing by four.
            sums[opacity_start + block] += 63;
        }
    }
    // Never 0, as a class has at least its first tile. Adding n / 2 rounds to nearest: with two of
    // three tiles opaque, (504 + 1) / 3 = 168.
    const std::uint32_t n = members.starts[c + 1] - members.starts[c];
    for (std::size_t k = 0; k < feature_size; ++k)
        feature[k] = static_cast<std::uint8_t>((sums[k] + n / 2) / n);
}

} // namespace

tile_classes list_tile_classes(std::span<const tile_indices> index_tiles,
                               std::span<const std::uint8_t> tile_groups, tile_sharing sharing) {
    // With sharing across groups, every tile reports group 0, so equal slots alone make a class.
    return classify(
        index_tiles.size(), [&](std::size_t t) -> const tile_indices& { return index_tiles[t]; },
        [&](std::size_t t) { return sharing.across_groups ? std::uint8_t{0} : tile_groups[t]; },
        sharing.flips ? flip_count : 1, true);
}

std::size_t count_tile_classes(std::span<const tile_indices> index_tiles,
                               std::span<const std::uint8_t> tile_groups, tile_sharing sharing,
                               std::span<const std::uint32_t> tiles) {
    // Items here are places in `tiles`, so `first_tile` holds such places, not tile numbers; only
    // its length is used.
    return classify(
               tiles.size(),
               [&](std::size_t i) -> const tile_indices& { return index_tiles[tiles[i]]; },
               [&](std::size_t i) {
                   return sharing.across_groups ? std::uint8_t{0} : tile_groups[tiles[i]];
               },
               sharing.flips ? flip_count : 1, false)
        .first_tile.size();
}

// A counting sort: classes {0, 1, 0} give starts {0, 2, 3} and tiles {0, 2, 1}. It needs
// `class_of` filled, so `classes` must come from list_tile_classes.
class_members list_class_members(const tile_classes& classes) {
    class_members m;
    m.starts.assign(classes.first_tile.size() + 1, 0);
    // Counted one place up, so that the running sum leaves each class's beginning at its own index
    // and the total at the end.
    for (const std::uint32_t c : classes.class_of) ++m.starts[c + 1];
    for (std::size_t c = 1; c < m.starts.size(); ++c) m.starts[c] += m.starts[c - 1];
    m.tiles.resize(classes.class_of.size());
    // The next free place of each class, a copy because `starts` must survive the filling. Tiles
    // stay in rising order within a class.
    std::vector<std::uint32_t> next(m.starts.begin(), m.starts.end() - 1);
    for (std::size_t t = 0; t < classes.class_of.size(); ++t)
        m.tiles[next[classes.class_of[t]]++] = static_cast<std::uint32_t>(t);
    return m;
}

std::vector<class_feature> describe_classes(const class_members& members,
                                            const tile_classes& classes,
                                            const tiled_picture& picture) {
    const std::size_t count = classes.first_tile.size();
    std::vector<class_feature> features(count);
    const std::size_t parts = count_parts(count, classes_per_part);
    // Each part writes only the features of its own range, into a vector already at full size, so
    // the threads need no lock and their number can't change the result.
    run_parts(parts, threads_for_work(count, classes_worth_a_thread), [&](std::size_t part) {
        const part_range r = range_of_part(count, parts, part);
        for (std::size_t c = r.begin; c < r.end; ++c)
            describe_class(members, classes, picture, c, features[c]);
    });
    return features;
}

} // namespace vardel::merge
