// The Game Boy Color's background tiles, tile and attribute maps, and palettes.
#include "target/bit_planes.h"
#include "target/target.h"

#include <cassert>

namespace vardel {

std::vector<std::uint8_t> encode_gbc_tiles(std::span<const tile_indices> tiles) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * 16);
    for (const tile_indices& tile : tiles)
        for (int row = 0; row < tile_size; ++row) {
            bytes.push_back(take_bit_plane(tile, row, 0));
            bytes.push_back(take_bit_plane(tile, row, 1));
        }
    return bytes;
}

std::vector<std::uint8_t> encode_gbc_map(std::span<const map_cell> cells) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size());
    for (const map_cell& cell : cells) {
        assert(cell.tile < 512);
        bytes.push_back(static_cast<std::uint8_t>(cell.tile & 0xFF));
    }
    return bytes;
}

std::vector<std::uint8_t> encode_gbc_attributes(std::span<const map_cell> cells) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size());
    for (const map_cell& cell : cells) {
        assert(cell.tile < 512 && cell.palette < 8);
        bytes.push_back(static_cast<std::uint8_t>(cell.palette | (cell.tile >> 8) << 3 |
                                                  (cell.flip_h ? 0x20 : 0) |
                                                  (cell.flip_v ? 0x40 : 0)));
    }
    return bytes;
}

std::vector<std::uint8_t> encode_gbc_palettes(std::span<const palette> palettes) {
    std::vector<std::uint8_t> bytes;
    for (const palette& colors : palettes)
        for (const color6& color : colors) append_word(bytes, pack_color(color, 5, 10, 5, 0));
    return bytes;
}

} // namespace vardel
