// Tile means: the color that stands for a tile when tiles are grouped.
#include "tiles/tiles.h"

namespace vardel {

std::vector<color6> compute_tile_means(std::span<const tile_pixels> tile_set) {
    std::vector<color6> means;
    means.reserve(tile_set.size());
    for (const tile_pixels& tile : tile_set) {
        std::uint32_t blue = 0, green = 0, red = 0; // at most 64 * 63 each
        for (const color6& c : tile) {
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

} // namespace vardel
