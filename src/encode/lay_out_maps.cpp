// Maps laid out as the GBA's backgrounds read them: text screen blocks and affine squares.
#include "encode/encode.h"

#include <algorithm>
#include <bit>

namespace vardel {
namespace {

// Fits a picture's map, stored row by row, into the fixed sizes that the GBA's backgrounds have.
// The size functions turn tile counts into a size code, and the layout functions take that code
// and build a new map, with a blank tile's number wherever the picture does not reach. They find
// the picture's extent in the layout's map_width and map_height and then overwrite both with the
// background's, so each expects a map still in rows.
constexpr std::int32_t screenblock_side = 32; // a screen block holds 32x32 map entries

// The smallest of 1 << shift_min, 1 << (shift_min + 1), ... that holds `tiles`, as its shift
// above shift_min; nothing beyond 1 << shift_max.
std::optional<int> steps_for(std::int32_t tiles, int shift_min, int shift_max) {
    // With shifts 5 to 6, 33 tiles fail 33 <= 32 but pass 33 <= 64, which gives 1; 65 tiles give
    // nothing.
    for (int shift = shift_min; shift <= shift_max; ++shift)
        if (tiles <= (1 << shift)) return shift - shift_min;
    return std::nullopt;
}

std::size_t bytes_per_tile(int bits_per_pixel) { return bits_per_pixel == 4 ? 32 : 64; }

// The number of the first tile whose bytes are all 0, or of one appended.
std::uint32_t add_blank_tile(gba_data& data) {
    const std::size_t size = bytes_per_tile(data.layout.bits_per_pixel);
    std::vector<std::uint8_t>& gfx = data.raw.gfx;
    for (std::size_t t = 0; t < data.layout.tile_count; ++t) {
        const auto begin = gfx.begin() + static_cast<std::ptrdiff_t>(t * size);
        if (std::all_of(begin, begin + static_cast<std::ptrdiff_t>(size),
                        [](std::uint8_t b) { return b == 0; }))
            return static_cast<std::uint32_t>(t);
    }
    gfx.resize(gfx.size() + size, 0);
    // The count before the increment is the new tile's number, which holds as long as gfx contains
    // exactly tile_count tiles.
    return static_cast<std::uint32_t>(data.layout.tile_count++);
}

bool fills(const gba_layout& layout, std::int32_t width, std::int32_t height) {
    return layout.map_width == width && layout.map_height == height;
}

} // namespace

gba_data describe_text_data(raw_data raw, int pal_slots, std::int32_t tiles_x, std::int32_t tiles_y,
                            std::int32_t pal_cnt) {
    gba_data data{std::move(raw), {}};
    gba_layout& l = data.layout;
    l.bits_per_pixel = uses_4bpp(pal_slots) ? 4 : 8;
    // The bytes were moved into data above, so the sizes are read from there and no longer from
    // the parameter.
    l.tile_count = data.raw.gfx.size() / bytes_per_tile(l.bits_per_pixel);
    l.map_width = tiles_x;
    l.map_height = tiles_y;
    l.pal_count = pal_cnt;
    // Two bytes per color: 512 bytes in 16 palettes give 16 entries each. The test avoids a
    // division by zero.
    l.pal_entries = pal_cnt > 0 ? static_cast<int>(data.raw.pal.size() / 2 / pal_cnt) : 0;
    return data;
}

std::optional<int> text_bg_size_for(std::int32_t tiles_x, std::int32_t tiles_y) {
    // 32 or 64 tiles each way
    constexpr int most = std::countr_zero(static_cast<unsigned>(text_bg_most_tiles));
    const std::optional<int> wide = steps_for(tiles_x, 5, most), high = steps_for(tiles_y, 5, most);
    if (!wide || !high) return std::nullopt;
    // 40x20 tiles give 1, 20x40 give 2.
    return *wide | *high << 1; // bit 14: 64 tiles wide, bit 15: 64 tiles high
}

std::optional<int> affine_bg_size_for(std::int32_t tiles_x, std::int32_t tiles_y) {
    // 16 to 128 tiles each way
    constexpr int most = std::countr_zero(static_cast<unsigned>(affine_bg_most_tiles));
    return steps_for(std::max(tiles_x, tiles_y), 4, most);
}

gba_data lay_out_text_map(gba_data data, int bg_size) {
    const std::int32_t width = (bg_size & 1) ? 64 : 32, height = (bg_size & 2) ? 64 : 32;
    gba_layout& l = data.layout;
    // The search may append to gfx and raise tile_count, so it is skipped when no entry lies
    // outside the picture.
    const std::uint32_t blank =
        fills(l, width, height) ? 0 : add_blank_tile(data) + data.layout.first_tile;
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width * height) * 2);
    const std::int32_t blocks_x = width / screenblock_side;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t entry = blank;
            if (x < l.map_width && y < l.map_height) {
                const std::size_t from = static_cast<std::size_t>(y * l.map_width + x) * 2;
                entry = data.raw.map[from] | data.raw.map[from + 1] << 8;
            }
            // Blocks go left to right, then top to bottom; entries within a block by rows.
            const std::int32_t block = (y / screenblock_side) * blocks_x + x / screenblock_side;
            const std::int32_t inside =
                (y % screenblock_side) * screenblock_side + x % screenblock_side;
            // In a 64x64 map, x = 40, y = 35 falls in block 1 * 2 + 1 = 3 at entry 3 * 32 + 8 =
            // 104, so it goes to byte (3 * 1024 + 104) * 2 = 6352.
            const std::size_t to =
                static_cast<std::size_t>(block * screenblock_side * screenblock_side + inside) * 2;
            map[to] = static_cast<std::uint8_t>(entry);
            map[to + 1] = static_cast<std::uint8_t>(entry >> 8);
        }
    data.raw.map = std::move(map);
    l.map_width = width;
    l.map_height = height;
    l.bg_size = bg_size;
    return data;
}

gba_data lay_out_affine_map(gba_data data, int bg_size) {
    const std::int32_t side = 16 << bg_size;
    gba_layout& l = data.layout;
    const std::uint32_t blank = fills(l, side, side) ? 0 : add_blank_tile(data) + l.first_tile;
    std::vector<std::uint8_t> map(static_cast<std::size_t>(side * side),
                                  static_cast<std::uint8_t>(blank));
    // Rows are copied whole, without clipping, so bg_size must be large enough for the picture, as
    // affine_bg_size_for's result is.
    for (std::int32_t y = 0; y < l.map_height; ++y)
        std::copy_n(data.raw.map.begin() + y * l.map_width, l.map_width, map.begin() + y * side);
    data.raw.map = std::move(map);
    l.map_width = side;
    l.map_height = side;
    l.bg_size = bg_size;
    return data;
}

} // namespace vardel
