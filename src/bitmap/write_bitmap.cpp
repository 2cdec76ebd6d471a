// The 8-bit indexed bitmap writer: every palette in one color table, pixels as base + slot.
#include "bitmap/bitmap.h"
#include "common/little_endian.h"

namespace vardel {
namespace {

// 6-bit level to 8 bits, the top two bits repeated below so that 63 becomes 255.
constexpr std::uint32_t widen_level(std::uint8_t level) { return level * 4u + level / 16u; }

void write_headers(std::vector<std::uint8_t>& out, std::int32_t tiles_x, std::int32_t tiles_y) {
    const std::uint32_t pixel_bytes =
        static_cast<std::uint32_t>(tiles_x) * static_cast<std::uint32_t>(tiles_y) * pixels_per_tile;
    const std::uint32_t offset = file_header_size + info_header_size + color_table_size;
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
    write_le(out, 8, 2);                                               // biBitCount
    write_le(out, 0, 4);                                               // biCompression
    write_le(out, pixel_bytes, 4);                                     // biSizeImage
    write_le(out, 0, 4);
    write_le(out, 0, 4);
    write_le(out, 0, 4); // biClrUsed 0: a full table
    write_le(out, 0, 4);
}

// Palette g takes the entries from (first_palette + g) * pal_slots on.
void write_color_table(std::vector<std::uint8_t>& out, std::span<const palette> palette_set,
                       int pal_slots, int first_palette) {
    std::vector<std::uint32_t> table(color_table_entries, 0);
    for (std::size_t g = 0; g < palette_set.size(); ++g) {
        const std::size_t base =
            (static_cast<std::size_t>(first_palette) + g) * static_cast<std::size_t>(pal_slots);
        for (int s = 0; s < pal_slots; ++s) {
            const color6 c = palette_set[g][static_cast<std::size_t>(s)];
            table[base + static_cast<std::size_t>(s)] =
                widen_level(c.blue) + widen_level(c.green) * 256 + widen_level(c.red) * 65536;
        }
    }
    for (const std::uint32_t entry : table) write_le(out, entry, 4);
}

} // namespace

std::vector<std::uint8_t> encode_bitmap(const converted_tiles& picture, std::int32_t tiles_x,
                                        std::int32_t tiles_y, int pal_slots,
                                        const layer_settings& layers) {
    const std::span<const tile_indices> index_tiles = picture.index_tiles;
    const std::span<const palette> palette_set = picture.groups.palette_set;
    const std::span<const std::uint8_t> tile_groups = picture.groups.tile_groups;
    std::vector<std::uint8_t> out;
    out.reserve(file_header_size + info_header_size + color_table_size + index_tiles.size() * 64);
    write_headers(out, tiles_x, tiles_y);
    write_color_table(out, palette_set, pal_slots, layers.first_palette);
    if (index_tiles.empty()) return out; // a tall picture without a column of tiles: no rows
    // The bottom row of the picture comes first.
    std::size_t at = out.size();
    out.resize(at + index_tiles.size() * pixels_per_tile);
    for (std::int32_t ty = tiles_y - 1; ty >= 0; --ty) {
        for (int r = tile_size - 1; r >= 0; --r) {
            for (std::int32_t tx = 0; tx < tiles_x; ++tx, at += tile_size) {
                const auto t = static_cast<std::size_t>(ty) * static_cast<std::size_t>(tiles_x) +
                               static_cast<std::size_t>(tx);
                const int base = (layers.first_palette + tile_groups[t]) * pal_slots;
                for (std::size_t c = 0; c < tile_size; ++c)
                    out[at + c] = static_cast<std::uint8_t>(base + index_tiles[t][8 * r + c]);
            }
        }
    }
    return out;
}

} // namespace vardel
