// The tile cutter: bitmap rows to 8x8 tiles of 6-bit colors.
#include "tiles/tiles.h"

namespace vardel {
namespace {

// 8-bit level to 6 bits: the two low bits are dropped, no rounding.
constexpr std::uint8_t narrow_level(std::uint8_t level) {
    return static_cast<std::uint8_t>(level >> 2);
}

color6 color_from_table(std::span<const std::uint8_t> color_table, std::uint8_t index) {
    const std::size_t at = 4 * std::size_t{index}; // RGBQUAD: blue, green, red, reserved
    return {narrow_level(color_table[at]), narrow_level(color_table[at + 1]),
            narrow_level(color_table[at + 2])};
}

} // namespace

std::vector<tile_pixels> cut_tiles(std::span<const std::uint8_t> pixels,
                                   const BITMAPINFOHEADER& info_header,
                                   std::span<const std::uint8_t> color_table) {
    const std::int32_t tiles_x = info_header.biWidth / tile_size;
    const std::int32_t tiles_y = info_header.biHeight / tile_size;
    if (tiles_x <= 0 || tiles_y <= 0) return {};
    const bool indexed = info_header.biBitCount == 8;
    const std::size_t stride = row_stride_for(info_header.biWidth, info_header.biBitCount);
    // The bottom rows of the picture come first in the array and are left over.
    const std::size_t uncovered_rows = static_cast<std::size_t>(info_header.biHeight % tile_size);

    std::vector<tile_pixels> tile_set(static_cast<std::size_t>(tiles_x) *
                                      static_cast<std::size_t>(tiles_y));
    for (std::size_t i = 0; i < tile_set.size(); ++i) {
        const std::size_t tx = i % static_cast<std::size_t>(tiles_x);
        const std::size_t ty = i / static_cast<std::size_t>(tiles_x);
        const std::size_t bottom_row =
            uncovered_rows + tile_size * (static_cast<std::size_t>(tiles_y) - 1 - ty);
        for (int j = 0; j < tile_size; ++j) { // array row bottom_row + j is tile row 7 - j
            const std::uint8_t* row =
                pixels.data() + (bottom_row + static_cast<std::size_t>(j)) * stride;
            color6* out = &tile_set[i][static_cast<std::size_t>(tile_size * (7 - j))];
            for (int k = 0; k < tile_size; ++k) {
                const std::size_t x = tx * tile_size + static_cast<std::size_t>(k);
                if (indexed) {
                    out[k] = color_from_table(color_table, row[x]);
                } else {
                    const std::uint8_t* p = row + 3 * x; // blue, green, red
                    out[k] = {narrow_level(p[0]), narrow_level(p[1]), narrow_level(p[2])};
                }
            }
        }
    }
    return tile_set;
}

} // namespace vardel
