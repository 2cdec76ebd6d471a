// The error-diffusion walk as first written: every pixel looks at every candidate slot.
#include "reference/reference.h"

#include <algorithm>
#include <utility>

namespace vardel::reference {
namespace {

// One pixel row of error accumulators, sixteen times the error still to apply, three channels
// per pixel. One spare pixel on each side takes the shares that fall off the picture's left and
// right edges, so the walk needs no edge tests; nothing ever reads them.
struct error_row {
    std::vector<std::uint8_t> acc; // two's complement bytes: additions wrap modulo 256

    explicit error_row(std::size_t width) : acc(3 * (width + 2), 0) {}
    std::uint8_t* at(std::size_t x) { return acc.data() + 3 * (x + 1); }
    void clear() { std::fill(acc.begin(), acc.end(), std::uint8_t{0}); }
};

// The correction that an accumulator holds: its signed value divided by 16, rounded down.
std::int32_t correction(std::uint8_t acc) { return static_cast<std::int8_t>(acc) >> 4; }

void spread(std::uint8_t* acc, std::int32_t weight, const std::int32_t (&error)[3]) {
    for (int c = 0; c < 3; ++c)
        acc[c] = static_cast<std::uint8_t>(acc[c] + static_cast<std::uint32_t>(weight * error[c]));
}

} // namespace

std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups,
                                       palette_layout layout,
                                       std::span<const tile_mask> tile_masks) {
    if (tiles_x <= 0 || tiles_y <= 0) return {};
    const auto width = static_cast<std::size_t>(tiles_x) * tile_size;
    const auto height = static_cast<std::size_t>(tiles_y) * tile_size;
    const auto clear = [&](std::size_t x, std::size_t y) {
        if (tile_masks.empty() || x >= width || y >= height) return false;
        const std::size_t tile =
            (y / tile_size) * static_cast<std::size_t>(tiles_x) + x / tile_size;
        return ((tile_masks[tile] >> ((y % tile_size) * tile_size + x % tile_size)) & 1) != 0;
    };
    std::vector<tile_indices> index_tiles(tile_set.size());
    error_row current(width), below(width);
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t tile_row = (y / tile_size) * static_cast<std::size_t>(tiles_x);
        const std::size_t row_offset = (y % tile_size) * tile_size;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t tile = tile_row + x / tile_size;
            const std::size_t offset = row_offset + x % tile_size;
            if (clear(x, y)) {
                index_tiles[tile][offset] = 0;
                continue;
            }
            const color6 level = tile_set[tile][offset];
            const std::uint8_t* acc = current.at(x);
            const adjusted_color a{level.blue + correction(acc[0]),
                                   level.green + correction(acc[1]),
                                   level.red + correction(acc[2])};
            const palette& pal = palette_set[tile_groups[tile]];
            const int slot = reference::find_nearest_slot(a, pal, layout);
            index_tiles[tile][offset] = static_cast<std::uint8_t>(slot);
            const color6 p = pal[static_cast<std::size_t>(slot)];
            const std::int32_t error[3] = {a.blue - p.blue, a.green - p.green, a.red - p.red};
            // Shares beyond the right or left edge land in the spare pixels; those below the
            // last row land in a row that is never read.
            if (!clear(x + 1, y)) spread(current.at(x + 1), 7, error);
            if (x == 0 || !clear(x - 1, y + 1)) spread(below.at(x) - 3, 3, error);
            if (!clear(x, y + 1)) spread(below.at(x), 5, error);
            if (!clear(x + 1, y + 1)) spread(below.at(x + 1), 1, error);
        }
        std::swap(current, below);
        below.clear();
    }
    return index_tiles;
}

} // namespace vardel::reference
