// The tile cutter: bitmap rows to 8x8 tiles of 6-bit colors, and the transparent pixels of each.
#include "common/threads.h"
#include "tiles/tiles.h"

namespace vardel {
namespace {

// 8-bit level to 6 bits: the two low bits are dropped, no rounding.
constexpr std::uint8_t narrow_level(std::uint8_t level) {
    return static_cast<std::uint8_t>(level >> 2);
}

// Alpha below this is transparent, as image editors draw it.
constexpr std::uint8_t opaque_alpha = 128;

// Below this many pixels a thread more costs more than it saves; a part is a few tile rows.
constexpr std::size_t pixels_per_thread = std::size_t{1} << 18;
constexpr std::size_t tile_rows_per_part = 16;

// The tile grid of a picture, and where its tile rows lie in the bottom-up pixel rows.
struct tile_grid {
    std::size_t tiles_x = 0, tiles_y = 0;
    std::size_t stride = 0;         // bytes per stored row
    std::size_t uncovered_rows = 0; // the bottom rows, first in the array, are left over

    // The array row that holds row r (from the top) of tile row ty.
    std::size_t array_row(std::size_t ty, std::size_t r) const {
        return uncovered_rows + tile_size * (tiles_y - 1 - ty) + (tile_size - 1 - r);
    }
};

tile_grid grid_for(const BITMAPINFOHEADER& info_header) {
    const std::int32_t tiles_x = info_header.biWidth / tile_size;
    const std::int32_t tiles_y = info_header.biHeight / tile_size;
    if (tiles_x <= 0 || tiles_y <= 0) return {};
    return {static_cast<std::size_t>(tiles_x), static_cast<std::size_t>(tiles_y),
            static_cast<std::size_t>(row_stride_for(info_header.biWidth, info_header.biBitCount)),
            static_cast<std::size_t>(info_header.biHeight % tile_size)};
}

// Calls visit(tile, offset, pixel) for every pixel of tile rows first_row .. end_row - 1, tile by
// tile, where pixel points to its 8-bit blue, green and red levels (then alpha in 32-bit
// pictures): in the color table for 8-bit pictures, else in the rows.
template <class visitor>
void visit_tile_pixels(std::span<const std::uint8_t> pixels, const BITMAPINFOHEADER& info_header,
                       std::span<const std::uint8_t> color_table, std::size_t first_row,
                       std::size_t end_row, const visitor& visit) {
    const tile_grid grid = grid_for(info_header);
    const bool indexed = info_header.biBitCount == 8;
    const std::size_t pixel_bytes = info_header.biBitCount / 8u;
    for (std::size_t i = first_row * grid.tiles_x; i < end_row * grid.tiles_x; ++i) {
        const std::size_t tx = i % grid.tiles_x;
        const std::size_t ty = i / grid.tiles_x;
        for (std::size_t r = 0; r < tile_size; ++r) {
            const std::uint8_t* row = pixels.data() + grid.array_row(ty, r) * grid.stride;
            for (std::size_t k = 0; k < tile_size; ++k) {
                const std::size_t x = tx * tile_size + k;
                visit(i, static_cast<int>(tile_size * r + k),
                      indexed ? color_table.data() + 4 * std::size_t{row[x]} // RGBQUAD
                              : row + pixel_bytes * x);
            }
        }
    }
}

// The same cut for 24-bit rows, row by row: a tile row's eight pixels lie side by side there.
void cut_24_bit_rows(std::span<const std::uint8_t> pixels, const tile_grid& grid,
                     std::size_t first_row, std::size_t end_row, std::span<tile_pixels> tile_set) {
    for (std::size_t ty = first_row; ty < end_row; ++ty) {
        for (std::size_t r = 0; r < tile_size; ++r) {
            const std::uint8_t* p = pixels.data() + grid.array_row(ty, r) * grid.stride;
            for (std::size_t tx = 0; tx < grid.tiles_x; ++tx) {
                color6* out = tile_set[ty * grid.tiles_x + tx].data() + tile_size * r;
                for (std::size_t k = 0; k < tile_size; ++k, p += 3)
                    out[k] = {narrow_level(p[0]), narrow_level(p[1]), narrow_level(p[2])};
            }
        }
    }
}

} // namespace

std::vector<tile_pixels> cut_tiles(std::span<const std::uint8_t> pixels,
                                   const BITMAPINFOHEADER& info_header,
                                   std::span<const std::uint8_t> color_table) {
    const tile_grid grid = grid_for(info_header);
    std::vector<tile_pixels> tile_set(grid.tiles_x * grid.tiles_y);
    // Tile rows are cut side by side on large pictures; each writes only its own tiles.
    const std::size_t parts = count_parts(grid.tiles_y, tile_rows_per_part);
    run_parts(parts, threads_for_work(tile_set.size() * pixels_per_tile, pixels_per_thread),
              [&](std::size_t part) {
                  const part_range rows = range_of_part(grid.tiles_y, parts, part);
                  if (info_header.biBitCount == 24) {
                      cut_24_bit_rows(pixels, grid, rows.begin, rows.end, tile_set);
                      return;
                  }
                  visit_tile_pixels(pixels, info_header, color_table, rows.begin, rows.end,
                                    [&](std::size_t tile, int offset, const std::uint8_t* p) {
                                        tile_set[tile][static_cast<std::size_t>(offset)] = {
                                            narrow_level(p[0]), narrow_level(p[1]),
                                            narrow_level(p[2])};
                                    });
              });
    return tile_set;
}

std::vector<tile_mask> cut_tile_masks(std::span<const std::uint8_t> pixels,
                                      const BITMAPINFOHEADER& info_header,
                                      std::span<const std::uint8_t> color_table,
                                      std::optional<std::uint32_t> key) {
    const bool has_alpha = info_header.biBitCount == 32;
    if (!has_alpha && !key) return {};
    const tile_grid grid = grid_for(info_header);
    std::vector<tile_mask> masks(grid.tiles_x * grid.tiles_y);
    bool any = false;
    visit_tile_pixels(pixels, info_header, color_table, 0, grid.tiles_y,
                      [&](std::size_t tile, int offset, const std::uint8_t* p) {
                          const std::uint32_t rgb =
                              std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
                          if ((has_alpha && p[3] < opaque_alpha) || (key && rgb == *key)) {
                              masks[tile] |= tile_mask{1} << offset;
                              any = true;
                          }
                      });
    if (!any) masks.clear();
    return masks;
}

cut_picture cut_bitmap(bitmap&& image, std::optional<std::uint32_t> key) {
    cut_picture p;
    p.tiles_x = image.info_header.biWidth / tile_size;
    p.tiles_y = image.info_header.biHeight / tile_size;
    p.tile_set = cut_tiles(image.pixels, image.info_header, image.color_table);
    p.tile_masks = cut_tile_masks(image.pixels, image.info_header, image.color_table, key);
    image = bitmap{}; // released as soon as its tiles are cut
    return p;
}

} // namespace vardel
