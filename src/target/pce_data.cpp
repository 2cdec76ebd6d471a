// The PC Engine's background characters, BAT entries and VCE colors.
#include "common/little_endian.h"
#include "target/bit_planes.h"
#include "target/target.h"

#include <cassert>

namespace vardel {

// The SNES's 4-bit layout: planes 0 and 1 row by row, then planes 2 and 3.
std::vector<std::uint8_t> encode_pce_tiles(std::span<const tile_indices> tiles) {
    return encode_snes_tiles(tiles, 4);
}

std::vector<std::uint8_t> encode_pce_map(std::span<const map_cell> cells,
                                         std::uint32_t first_character) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size() * 2);
    for (const map_cell& cell : cells) {
        const std::uint32_t character = first_character + cell.tile;
        assert(character < 4096 && cell.palette < 16 && !cell.flip_h && !cell.flip_v);
        write_le(bytes, static_cast<std::uint16_t>(character | cell.palette << 12), 2);
    }
    return bytes;
}

std::vector<std::uint8_t> encode_pce_palettes(std::span<const palette> palettes) {
    std::vector<std::uint8_t> bytes;
    for (const palette& colors : palettes)
        for (const color6& color : colors) write_le(bytes, pack_color(color, 3, 0, 6, 3), 2);
    return bytes;
}

} // namespace vardel
