// The 5-bit form of the error diffusion written from its rules, pixel by pixel over the whole
// picture: every color taken at the GBA's 5-bit levels, every candidate compared by plain
// squared distance, a quarter of each error passed on with the Floyd-Steinberg weights,
// each correction rounded to the nearest level and the corrected level kept within 0..31.
#include "reference/reference.h"

#include <algorithm>
#include <cmath>

namespace vardel::reference {

int find_nearest_gba_slot(adjusted_color a, std::span<const color6> pal, palette_layout layout) {
    int best_slot = 0;
    std::int32_t best = 0x40000000;
    for (int s = layout.first_color; s < layout.slots; ++s) {
        const color6 p = pal[static_cast<std::size_t>(s)];
        const std::int32_t db = a.blue - p.blue / 2, dg = a.green - p.green / 2,
                           dr = a.red - p.red / 2;
        const std::int32_t d = db * db + dg * dg + dr * dr;
        if (d < best) {
            best = d;
            best_slot = s;
        }
    }
    return best_slot;
}

std::vector<tile_indices> diffuse_on_gba_levels(std::span<const tile_pixels> tile_set,
                                                std::int32_t tiles_x, std::int32_t tiles_y,
                                                std::span<const palette> palette_set,
                                                std::span<const std::uint8_t> tile_groups,
                                                palette_layout layout,
                                                std::span<const tile_mask> tile_masks) {
    if (tiles_x <= 0 || tiles_y <= 0) return {};
    const int width = tiles_x * tile_size, height = tiles_y * tile_size;
    auto place = [&](int x, int y) {
        return std::pair{static_cast<std::size_t>((y / tile_size) * tiles_x + x / tile_size),
                         static_cast<std::size_t>((y % tile_size) * tile_size + x % tile_size)};
    };
    auto clear = [&](int x, int y) {
        const auto [tile, offset] = place(x, y);
        return !tile_masks.empty() && ((tile_masks[tile] >> offset) & 1) != 0;
    };
    // The error each pixel has received, in whole levels (the weights' sixteenths made exact).
    std::vector<double> error(3 * static_cast<std::size_t>(width * height), 0.0);
    std::vector<tile_indices> index_tiles(tile_set.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto [tile, offset] = place(x, y);
            if (clear(x, y)) continue; // slot 0, nothing read, nothing sent
            const color6 level = tile_set[tile][offset];
            const int levels[3] = {level.blue / 2, level.green / 2, level.red / 2};
            int corrected[3];
            for (int c = 0; c < 3; ++c) {
                const double received = error[3 * static_cast<std::size_t>(y * width + x) + c];
                const int correction = static_cast<int>(std::floor(0.25 * received + 0.5));
                corrected[c] = std::clamp(levels[c] + correction, 0, 31);
            }
            const palette& pal = palette_set[tile_groups[tile]];
            const int slot =
                find_nearest_gba_slot({corrected[0], corrected[1], corrected[2]}, pal, layout);
            index_tiles[tile][offset] = static_cast<std::uint8_t>(slot);
            const color6 p = pal[static_cast<std::size_t>(slot)];
            const int shown[3] = {p.blue / 2, p.green / 2, p.red / 2};
            auto send = [&](int nx, int ny, double weight) {
                if (nx < 0 || nx >= width || ny >= height || clear(nx, ny)) return;
                for (int c = 0; c < 3; ++c)
                    error[3 * static_cast<std::size_t>(ny * width + nx) + c] +=
                        weight * (corrected[c] - shown[c]);
            };
            send(x + 1, y, 7.0 / 16);
            send(x - 1, y + 1, 3.0 / 16);
            send(x, y + 1, 5.0 / 16);
            send(x + 1, y + 1, 1.0 / 16);
        }
    return index_tiles;
}

} // namespace vardel::reference
