// The tile cutter: bitmap rows to 8x8 tiles of 6-bit colors, and the transparent pixels of each.
#include "tiles/tiles.h"

namespace vardel {
namespace {

// 8-bit level to 6 bits: the two low bits are dropped, no rounding.
constexpr std::uint8_t narrow_level(std::uint8_t level) {
    return static_cast<std::uint8_t>(level >> 2);
}

// Alpha below this is transparent, as image editors draw it.
constexpr std::uint8_t opaque_alpha = 128;

// Calls visit(tile, offset, pixel) for every pixel of the tiles, tile by tile, where pixel
// points to its 8-bit blue, green and red levels (then alpha in 32-bit pictures): in the color
// table for 8-bit pictures, else in the rows.
template <class visitor>
void visit_tile_pixels(std::span<const std::uint8_t> pixels, const BITMAPINFOHEADER& info_header,
                       std::span<const std::uint8_t> color_table, const visitor& visit) {
    const std::int32_t tiles_x = info_header.biWidth / tile_size;
    const std::int32_t tiles_y = info_header.biHeight / tile_size;
    if (tiles_x <= 0 || tiles_y <= 0) return;
    const bool indexed = info_header.biBitCount == 8;
    const std::size_t pixel_bytes = info_header.biBitCount / 8u;
    const std::size_t stride = row_stride_for(info_header.biWidth, info_header.biBitCount);
    // The bottom rows of the picture come first in the array and are left over.
    const std::size_t uncovered_rows = static_cast<std::size_t>(info_header.biHeight % tile_size);
    const std::size_t tile_count =
        static_cast<std::size_t>(tiles_x) * static_cast<std::size_t>(tiles_y);
    for (std::size_t i = 0; i < tile_count; ++i) {
        const std::size_t tx = i % static_cast<std::size_t>(tiles_x);
        const std::size_t ty = i / static_cast<std::size_t>(tiles_x);
        const std::size_t bottom_row =
            uncovered_rows + tile_size * (static_cast<std::size_t>(tiles_y) - 1 - ty);
        for (int j = 0; j < tile_size; ++j) { // array row bottom_row + j is tile row 7 - j
            const std::uint8_t* row =
                pixels.data() + (bottom_row + static_cast<std::size_t>(j)) * stride;
            const int first = tile_size * (7 - j);
            for (int k = 0; k < tile_size; ++k) {
                const std::size_t x = tx * tile_size + static_cast<std::size_t>(k);
                visit(i, first + k,
                      indexed ? color_table.data() + 4 * std::size_t{row[x]} // RGBQUAD
                              : row + pixel_bytes * x);
            }
        }
    }
}

std::size_t tile_count_for(const BITMAPINFOHEADER& info_header) {
    const std::int32_t tiles_x = info_header.biWidth / tile_size;
    const std::int32_t tiles_y = info_header.biHeight / tile_size;
    if (tiles_x <= 0 || tiles_y <= 0) return 0;
    return static_cast<std::size_t>(tiles_x) * static_cast<std::size_t>(tiles_y);
}

} // namespace

std::vector<tile_pixels> cut_tiles(std::span<const std::uint8_t> pixels,
                                   const BITMAPINFOHEADER& info_header,
                                   std::span<const std::uint8_t> color_table) {
    std::vector<tile_pixels> tile_set(tile_count_for(info_header));
    visit_tile_pixels(pixels, info_header, color_table,
                      [&](std::size_t tile, int offset, const std::uint8_t* p) {
                          tile_set[tile][static_cast<std::size_t>(offset)] = {
                              narrow_level(p[0]), narrow_level(p[1]), narrow_level(p[2])};
                      });
    return tile_set;
}

std::vector<tile_mask> cut_tile_masks(std::span<const std::uint8_t> pixels,
                                      const BITMAPINFOHEADER& info_header,
                                      std::span<const std::uint8_t> color_table,
                                      std::optional<std::uint32_t> key) {
    const bool has_alpha = info_header.biBitCount == 32;
    if (!has_alpha && !key) return {};
    std::vector<tile_mask> masks(tile_count_for(info_header));
    bool any = false;
    visit_tile_pixels(
        pixels, info_header, color_table, [&](std::size_t tile, int offset, const std::uint8_t* p) {
            const std::uint32_t rgb = std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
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
