// The Game Boy Color's background tiles, tile and attribute maps, and palettes.
#include "target/target.h"

#include <cassert>

namespace vardel {

// The SNES's 2-bit layout: planes 0 and 1 row by row.
std::vector<std::uint8_t> encode_gbc_tiles(std::span<const tile_indices> tiles) {
    return encode_snes_tiles(tiles, 2);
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

// The SNES's CGRAM words: 5-bit levels, red in the low bits.
std::vector<std::uint8_t> encode_gbc_palettes(std::span<const palette> palettes) {
    return encode_snes_palettes(palettes);
}

} // namespace vardel
