// Tile means: the color that stands for a tile when tiles are grouped.
#include "tiles/tile_steps.h"

namespace vardel {

namespace {

// The mean of the opaque pixels of a tile that has transparent ones, rounded down.
color6 mean_of_opaque(const tile_pixels& tile, tile_mask mask) {
    std::uint32_t blue = 0, green = 0, red = 0, count = 0;
    for (std::size_t o = 0; o < tile.size(); ++o) {
        if ((mask >> o) & 1) continue;
        blue += tile[o].blue;
        green += tile[o].green;
        red += tile[o].red;
        ++count;
    }
    if (count == 0) return {};
    return {static_cast<std::uint8_t>(blue / count), static_cast<std::uint8_t>(green / count),
            static_cast<std::uint8_t>(red / count)};
}

} // namespace

std::vector<color6> compute_tile_means(std::span<const tile_pixels> tile_set,
                                       std::span<const tile_mask> tile_masks) {
    std::vector<color6> means;
    means.reserve(tile_set.size());
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        if (const tile_mask mask = mask_at(tile_masks, t); mask != 0) {
            means.push_back(mean_of_opaque(tile_set[t], mask));
            continue;
        }
        std::uint32_t blue = 0, green = 0, red = 0; // at most 64 * 63 each
        for (const color6& c : tile_set[t]) {
            blue += c.blue;
            green += c.green;
            red += c.red;
        }
        // Dividing by the 64 pixels with a shift rounds down.
        means.push_back({static_cast<std::uint8_t>(blue >> 6),
                         static_cast<std::uint8_t>(green >> 6),
                         static_cast<std::uint8_t>(red >> 6)});
    }
    return means;
}

std::vector<color6> list_shown_means(std::span<const color6> tile_means,
                                     std::span<const tile_mask> tile_masks) {
    if (tile_masks.empty()) return {tile_means.begin(), tile_means.end()};
    std::vector<color6> shown;
    for (std::size_t t = 0; t < tile_means.size(); ++t)
        if (tile_masks[t] != all_transparent) shown.push_back(tile_means[t]);
    return shown;
}

} // namespace vardel
