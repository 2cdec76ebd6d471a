// The WonderSwan Color's background tiles, screen entries and palettes.
#include "common/little_endian.h"
#include "target/bit_planes.h"
#include "target/target.h"

#include <cassert>

namespace vardel {

std::vector<std::uint8_t> encode_wsc_tiles(std::span<const tile_indices> tiles, bool packed) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * 32);
    for (const tile_indices& tile : tiles)
        for (int row = 0; row < tile_size; ++row)
            for (int i = 0; i < 4; ++i) {
                // Both layouts push 4 bytes a row, so i counts planes here and pairs of pixels
                // below. All four planes of a row lie together, unlike the SNES's pairs.
                if (!packed) {
                    bytes.push_back(take_bit_plane(tile, row, i));
                    continue;
                }
                const std::size_t left = static_cast<std::size_t>(row * tile_size + 2 * i);
                // Slots 3 and 10 give 0x3A. The cast drops the left slot's bits above the low four
                // and the mask the right one's, so neither spills into its neighbor.
                bytes.push_back(static_cast<std::uint8_t>(tile[left] << 4 | (tile[left + 1] & 15)));
            }
    return bytes;
}

std::vector<std::uint8_t> encode_wsc_map(std::span<const map_cell> cells) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size() * 2);
    for (const map_cell& cell : cells) {
        assert(cell.tile < 1024 && cell.palette < 16);
        // The tile number is split: its low 9 bits stay at the bottom and bit 9 moves to bit 13,
        // above the palette in bits 9-12. Tile 700 is 188 in bank 1, so with palette 2 the entry
        // is 0x00BC | 0x0400 | 0x2000 = 0x24BC.
        write_le(bytes,
                 static_cast<std::uint16_t>((cell.tile & 0x1FF) | cell.palette << 9 |
                                            (cell.tile >> 9) << 13 | (cell.flip_h ? 0x4000 : 0) |
                                            (cell.flip_v ? 0x8000 : 0)),
                 2);
    }
    return bytes;
}

std::vector<std::uint8_t> encode_wsc_palettes(std::span<const palette> palettes) {
    std::vector<std::uint8_t> bytes;
    // Colors follow each other without padding, so palette p begins at entry 16 p only if each one
    // before it has 16 colors.
    for (const palette& colors : palettes)
        for (const color6& color : colors) write_le(bytes, pack_color(color, 4, 0, 4, 8), 2);
    return bytes;
}

} // namespace vardel
