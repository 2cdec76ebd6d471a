// The errors that cross tile borders in a walk, gathered from what each pixel passed on.
#include "dither/dither_steps.h"

#include <algorithm>

namespace vardel {
namespace {

struct picture_errors {
    std::span<const tile_errors> passed_on;
    std::size_t columns = 0, width = 0;
    std::size_t frame_height = 0; // pixel rows of a frame, or 0

    // Whether row y receives shares from row y - 1.
    bool has_row_above(std::size_t y) const {
        return y > 0 && (frame_height == 0 || y % frame_height != 0);
    }

    // The error that pixel (x, y) passed on, channel c.
    std::int32_t at(std::size_t x, std::size_t y, std::size_t c) const {
        const std::size_t tile = (y / tile_size) * columns + x / tile_size;
        return passed_on[tile][3 * ((y % tile_size) * tile_size + x % tile_size) + c];
    }
};

// What the pixel at (ox, oy) of the tile at (tx, ty) receives from pixels of other tiles.
void gather(const picture_errors& e, std::size_t tx, std::size_t ty, int ox, int oy,
            std::int16_t* to) {
    const std::size_t x = tx * tile_size + static_cast<std::size_t>(ox);
    const std::size_t y = ty * tile_size + static_cast<std::size_t>(oy);
    for (std::size_t c = 0; c < 3; ++c) {
        std::int32_t sum = 0;
        if (ox == 0 && x > 0) sum += 7 * e.at(x - 1, y, c); // from the left
        if (e.has_row_above(y)) {
            const bool above_outside = oy == 0;
            if (above_outside) sum += 5 * e.at(x, y - 1, c);
            if (x > 0 && (above_outside || ox == 0)) sum += e.at(x - 1, y - 1, c);
            if (x + 1 < e.width && (above_outside || ox == tile_size - 1))
                sum += 3 * e.at(x + 1, y - 1, c);
        }
        to[c] = static_cast<std::int16_t>(sum);
    }
}

} // namespace

void collect_tile_inflow(std::int32_t tiles_x, std::int32_t tiles_y,
                         std::span<const tile_errors> passed_on, std::size_t first_tile,
                         std::span<tile_inflow> inflow, std::int32_t frame_rows) {
    if (tiles_x <= 0 || tiles_y <= 0) return;
    const auto columns = static_cast<std::size_t>(tiles_x);
    const picture_errors e{passed_on, columns, columns * tile_size,
                           static_cast<std::size_t>(std::max(frame_rows, 0)) * tile_size};
    for (std::size_t i = 0; i < inflow.size(); ++i) {
        const std::size_t tile = first_tile + i;
        for (int o = 0; o < pixels_per_tile; ++o) {
            const int entry = inflow_entry(o);
            if (entry >= 0)
                gather(e, tile % columns, tile / columns, o % tile_size, o / tile_size,
                       &inflow[i][3 * static_cast<std::size_t>(entry)]);
        }
    }
}

} // namespace vardel
