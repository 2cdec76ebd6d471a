// Frames: runs of tiles that share one palette, grouped by the mean of all their pixels.
#include "tiles/tile_steps.h"

#include <algorithm>

namespace vardel {
namespace {

// Treats each run of frame_tiles tiles as one frame, so tile t belongs to frame t / frame_tiles.
// Means and masks come out in the same frame order, which lets grouping handle frames as it does
// tiles. The resulting groups are then spread back over the tiles, or gathered from them.
// frame_tiles must be at least 1, as it is both divisor and loop step.
std::size_t count_frames(std::size_t tile_count, std::size_t frame_tiles) {
    return (tile_count + frame_tiles - 1) / frame_tiles;
}

} // namespace

std::vector<color6> compute_frame_means(std::span<const tile_pixels> tile_set,
                                        std::span<const tile_mask> tile_masks,
                                        std::size_t frame_tiles) {
    std::vector<color6> means;
    for (std::size_t first = 0; first < tile_set.size(); first += frame_tiles) {
        const std::size_t end = std::min(tile_set.size(), first + frame_tiles);
        std::uint64_t blue = 0, green = 0, red = 0, count = 0;
        for (std::size_t t = first; t < end; ++t)
            for (std::size_t o = 0; o < pixels_per_tile; ++o) {
                if (is_clear_at(tile_masks, t, o)) continue;
                blue += tile_set[t][o].blue;
                green += tile_set[t][o].green;
                red += tile_set[t][o].red;
                ++count;
            }
        // Avoids a division by zero, and still adds an entry so that means[i] stays the mean of
        // frame i.
        if (count == 0) {
            means.push_back({});
            continue;
        }
        means.push_back({static_cast<std::uint8_t>(blue / count),
                         static_cast<std::uint8_t>(green / count),
                         static_cast<std::uint8_t>(red / count)});
    }
    return means;
}

std::vector<tile_mask> list_frame_masks(std::span<const tile_mask> tile_masks,
                                        std::size_t tile_count, std::size_t frame_tiles) {
    if (tile_masks.empty()) return {};
    // The count rounds up for a short last frame: 10 tiles in frames of 4 give (10 + 3) / 4 = 3.
    // One tile with an opaque pixel is enough to clear its frame's mask.
    std::vector<tile_mask> masks(count_frames(tile_count, frame_tiles), all_transparent);
    for (std::size_t t = 0; t < tile_count; ++t)
        if (tile_masks[t] != all_transparent) masks[t / frame_tiles] = 0;
    return masks;
}

std::vector<std::uint8_t> spread_frame_groups(std::span<const std::uint8_t> frame_groups,
                                              std::size_t frame_tiles, std::size_t tile_count) {
    std::vector<std::uint8_t> tile_groups(tile_count);
    for (std::size_t t = 0; t < tile_count; ++t) tile_groups[t] = frame_groups[t / frame_tiles];
    return tile_groups;
}

std::vector<std::uint8_t> gather_frame_groups(std::span<const std::uint8_t> tile_groups,
                                              std::size_t frame_tiles) {
    std::vector<std::uint8_t> frame_groups;
    // Undoes spread_frame_groups only while all tiles of a frame hold the same group, since the
    // others are not read.
    for (std::size_t t = 0; t < tile_groups.size(); t += frame_tiles)
        frame_groups.push_back(tile_groups[t]);
    return frame_groups;
}

} // namespace vardel
