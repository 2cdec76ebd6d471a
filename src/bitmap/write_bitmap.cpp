// The bitmap writers: the 8-bit indexed preview (every palette in one color table, pixels as
// base + slot), and the same with any color table or with 24-bit pixels.
#include "bitmap/bitmap.h"
#include "common/little_endian.h"

namespace vardel {
namespace {

// 6-bit level to 8 bits, the top two bits repeated below so that 63 becomes 255.
constexpr std::uint32_t widen_level(std::uint8_t level) { return level * 4u + level / 16u; }

// The headers of a bottom-up picture of whole tiles, `bit_count` 8 (with a full color table)
// or 24 bits a pixel.
void write_headers(std::vector<std::uint8_t>& out, std::int32_t tiles_x, std::int32_t tiles_y,
                   int bit_count) {
    const std::uint32_t pixel_bytes = static_cast<std::uint32_t>(tiles_x) *
                                      static_cast<std::uint32_t>(tiles_y) * pixels_per_tile *
                                      static_cast<std::uint32_t>(bit_count / 8);
    const std::uint32_t offset =
        file_header_size + info_header_size + (bit_count == 8 ? color_table_size : 0);
    // file header
    write_le(out, bitmap_signature, 2);
    write_le(out, offset + pixel_bytes, 4); // bfSize
    write_le(out, 0, 2);
    write_le(out, 0, 2);
    write_le(out, offset, 4); // bfOffBits
    // info header
    write_le(out, info_header_size, 4);
    write_le(out, static_cast<std::uint32_t>(tiles_x * tile_size), 4);
    write_le(out, static_cast<std::uint32_t>(tiles_y * tile_size), 4); // positive: bottom-up
    write_le(out, 1, 2);                                               // biPlanes
    write_le(out, static_cast<std::uint32_t>(bit_count), 2);           // biBitCount
    write_le(out, 0, 4);                                               // biCompression
    write_le(out, pixel_bytes, 4);                                     // biSizeImage
    write_le(out, 0, 4);
    write_le(out, 0, 4);
    write_le(out, 0, 4); // biClrUsed 0: a full table
    write_le(out, 0, 4);
}

// Every pixel row from the bottom of the picture up, each pixel given to `put`.
template <class Put>
void write_rows(std::span<const tile_indices> tiles, std::int32_t tiles_x, std::int32_t tiles_y,
                Put put) {
    if (tiles.empty()) return; // a tall picture without a column of tiles: no rows
    for (std::int32_t ty = tiles_y - 1; ty >= 0; --ty)
        for (int r = tile_size - 1; r >= 0; --r)
            for (std::int32_t tx = 0; tx < tiles_x; ++tx) {
                const auto t = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tiles_x) +
                               static_cast<std::size_t>(tx);
                for (int c = 0; c < tile_size; ++c)
                    put(t, tiles[t][static_cast<std::size_t>(tile_size * r + c)]);
            }
}

// The 8-bit picture of `table`, entry e of tile t written as base(t) + e, the bytes of a tile
// row at once.
template <class Base>
std::vector<std::uint8_t> encode_8_bit(std::span<const tile_indices> tiles, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const std::uint32_t> table,
                                       Base base) {
    std::vector<std::uint8_t> out;
    write_headers(out, tiles_x, tiles_y, 8);
    for (std::size_t i = 0; i < color_table_entries; ++i)
        write_le(out, i < table.size() ? table[i] : 0, 4);
    std::size_t at = out.size();
    out.resize(at + tiles.size() * pixels_per_tile);
    if (tiles.empty()) return out; // a tall picture without a column of tiles: no rows
    for (std::int32_t ty = tiles_y - 1; ty >= 0; --ty)
        for (std::size_t r = tile_size; r-- > 0;)
            for (std::int32_t tx = 0; tx < tiles_x; ++tx, at += tile_size) {
                const auto t = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tiles_x) +
                               static_cast<std::size_t>(tx);
                const std::uint32_t b = base(t);
                for (std::size_t c = 0; c < tile_size; ++c)
                    out[at + c] = static_cast<std::uint8_t>(b + tiles[t][tile_size * r + c]);
            }
    return out;
}

} // namespace

std::vector<std::uint8_t> encode_indexed_bitmap(std::span<const tile_indices> entries,
                                                std::int32_t tiles_x, std::int32_t tiles_y,
                                                std::span<const std::uint32_t> table) {
    return encode_8_bit(entries, tiles_x, tiles_y, table, [](std::size_t) { return 0u; });
}

std::vector<std::uint8_t> encode_color_bitmap(std::span<const tile_indices> entries,
                                              std::int32_t tiles_x, std::int32_t tiles_y,
                                              std::span<const std::uint32_t> tile_bases,
                                              std::span<const std::uint32_t> table) {
    std::vector<std::uint8_t> out;
    out.reserve(file_header_size + info_header_size + entries.size() * 3 * 64);
    write_headers(out, tiles_x, tiles_y, 24);
    // A row of whole tiles is 24 bytes a tile row, a multiple of 4: no padding.
    write_rows(entries, tiles_x, tiles_y,
               [&](std::size_t t, std::uint8_t e) { write_le(out, table[tile_bases[t] + e], 3); });
    return out;
}

std::vector<std::uint8_t> encode_bitmap(const converted_tiles& picture, std::int32_t tiles_x,
                                        std::int32_t tiles_y, int pal_slots,
                                        const layer_settings& layers) {
    const std::span<const palette> palette_set = picture.groups.palette_set;
    const std::span<const std::uint8_t> tile_groups = picture.groups.tile_groups;
    // Palette g takes the entries from (first_palette + g) * pal_slots on.
    std::vector<std::uint32_t> table(color_table_entries, 0);
    for (std::size_t g = 0; g < palette_set.size(); ++g) {
        const std::size_t base = (static_cast<std::size_t>(layers.first_palette) + g) *
                                 static_cast<std::size_t>(pal_slots);
        for (int s = 0; s < pal_slots; ++s) {
            const color6 c = palette_set[g][static_cast<std::size_t>(s)];
            table[base + static_cast<std::size_t>(s)] =
                widen_level(c.blue) + widen_level(c.green) * 256 + widen_level(c.red) * 65536;
        }
    }
    return encode_8_bit(picture.index_tiles, tiles_x, tiles_y, table, [&](std::size_t t) {
        return static_cast<std::uint32_t>((layers.first_palette + tile_groups[t]) * pal_slots);
    });
}

} // namespace vardel
