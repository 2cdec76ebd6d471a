// The errors that cross tile borders in a walk, replayed from the slots it chose.
#include "dither/dither.h"

namespace vardel {
namespace {

// Keeps the low byte as a signed value and shifts it down by 4 with the sign, so the result is in
// -8..7 and rounds toward minus infinity: 200 wraps to -56 and gives -4, not 12.
std::int32_t correction(std::int32_t acc) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(acc))) >>
           4;
}

void add_share(std::int32_t* acc, std::int32_t weight, const std::int32_t (&error)[3]) {
    for (std::size_t c = 0; c < 3; ++c) acc[c] += weight * error[c];
}

// `offset` is a pixel's place within the receiving tile, which `inflow_entry` turns into its entry
// of three sums, blue first. Narrowing to 16 bits leaves the low byte intact, the part that
// `correction` reads.
void add_inflow(tile_inflow& inflow, std::size_t offset, std::int32_t weight,
                const std::int32_t (&error)[3]) {
    const auto entry = static_cast<std::size_t>(inflow_entry(static_cast<int>(offset)));
    for (std::size_t c = 0; c < 3; ++c)
        inflow[3 * entry + c] =
            static_cast<std::int16_t>(inflow[3 * entry + c] + weight * error[c]);
}

} // namespace

// Goes through whole pixel rows of the picture, not tile by tile, because a pixel's error depends
// on the shares from its left neighbor and the row above. The spans need an entry for each of the
// tiles_x * tiles_y tiles.
std::vector<tile_inflow> record_tile_inflow(std::span<const tile_pixels> tile_set,
                                            std::int32_t tiles_x, std::int32_t tiles_y,
                                            std::span<const palette> palette_set,
                                            std::span<const std::uint8_t> tile_groups,
                                            std::span<const tile_indices> index_tiles) {
    std::vector<tile_inflow> inflow(tile_set.size(), tile_inflow{});
    // Must precede the casts below, which would turn a negative count into a huge one.
    if (tiles_x <= 0 || tiles_y <= 0) return inflow;
    const auto columns = static_cast<std::size_t>(tiles_x);
    const std::size_t width = columns * tile_size;
    const std::size_t height = static_cast<std::size_t>(tiles_y) * tile_size;
    // Sixteen times the error still to apply, for this row and the next, with a spare pixel on
    // either side for the shares that leave the picture; exact sums, read modulo 256 as the
    // walk's own accumulators are.
    std::vector<std::int32_t> row(3 * (width + 2), 0), below(3 * (width + 2), 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t ty = y / tile_size, oy = y % tile_size;
        const bool last_row = y + 1 == height, row_ends_tile = oy + 1 == tile_size;
        for (std::size_t tx = 0; tx < columns; ++tx) {
            const std::size_t tile = ty * columns + tx;
            const palette& pal = palette_set[tile_groups[tile]];
            for (std::size_t ox = 0; ox < tile_size; ++ox) {
                const std::size_t x = tx * tile_size + ox, offset = oy * tile_size + ox;
                const color6 level = tile_set[tile][offset];
                const color6 shown = pal[index_tiles[tile][offset]];
                // Pixel x lies at x + 1, after the spare pixel, so in `below` index x is the pixel
                // below left.
                const std::int32_t* acc = &row[3 * (x + 1)];
                const std::int32_t error[3] = {level.blue + correction(acc[0]) - shown.blue,
                                               level.green + correction(acc[1]) - shown.green,
                                               level.red + correction(acc[2]) - shown.red};
                // Goes into the row being read, so the next pixel to the right already sees it.
                add_share(&row[3 * (x + 2)], 7, error);
                if (ox + 1 == tile_size && tx + 1 < columns)
                    add_inflow(inflow[tile + 1], oy * tile_size, 7, error);
                // Without this, `tile + columns` would index past the last row of tiles.
                if (last_row) continue;
                add_share(&below[3 * x], 3, error);
                add_share(&below[3 * (x + 1)], 5, error);
                add_share(&below[3 * (x + 2)], 1, error);
                // The pixels below, below left and below right, where they lie in other tiles.
                const std::size_t below_tile = row_ends_tile ? tile + columns : tile;
                const std::size_t below_row = row_ends_tile ? 0 : oy + 1;
                if (ox > 0) {
                    if (row_ends_tile)
                        add_inflow(inflow[below_tile], below_row * tile_size + ox - 1, 3, error);
                } else if (tx > 0) {
                    // Column 0 passes this share to the left tile on every row. With 4 columns,
                    // the bottom row of tile 5 sends it to tile 5 + 4 - 1 = 8. The `tx > 0` test
                    // keeps it from landing in a tile at the opposite edge.
                    add_inflow(inflow[below_tile - 1], below_row * tile_size + tile_size - 1, 3,
                               error);
                }
                if (row_ends_tile) add_inflow(inflow[below_tile], ox, 5, error);
                if (ox + 1 < tile_size) {
                    if (row_ends_tile)
                        add_inflow(inflow[below_tile], below_row * tile_size + ox + 1, 1, error);
                } else if (tx + 1 < columns) {
                    add_inflow(inflow[below_tile + 1], below_row * tile_size, 1, error);
                }
            }
        }
        // The swap leaves the finished row's sums in `below`, so they are cleared before the next
        // row adds to them.
        row.swap(below);
        std::fill(below.begin(), below.end(), 0);
    }
    return inflow;
}

} // namespace vardel
