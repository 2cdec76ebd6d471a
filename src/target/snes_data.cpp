// The Super Nintendo's background tiles, map entries and CGRAM.
#include "common/little_endian.h"
#include "target/bit_planes.h"
#include "target/target.h"

#include <cassert>

namespace vardel {

std::vector<std::uint8_t> encode_snes_tiles(std::span<const tile_indices> tiles,
                                            int bits_per_pixel) {
    assert(bits_per_pixel == 2 || bits_per_pixel == 4 || bits_per_pixel == 8);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * static_cast<std::size_t>(8 * bits_per_pixel));
    for (const tile_indices& tile : tiles)
        for (int pair = 0; pair < bits_per_pixel / 2; ++pair)
            for (int row = 0; row < tile_size; ++row) {
                // The pair loop is outside the row loop, so at 4 bits bytes 0-15 hold planes 0 and
                // 1 and bytes 16-31 planes 2 and 3. A pixel of slot 5 (binary 0101) in row 0 sets
                // its bit in bytes 0 and 16. The PC Engine's encoder calls this too and relies on
                // the same order.
                bytes.push_back(take_bit_plane(tile, row, 2 * pair));
                bytes.push_back(take_bit_plane(tile, row, 2 * pair + 1));
            }
    return bytes;
}

std::vector<std::uint8_t> encode_snes_map(std::span<const map_cell> cells) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size() * 2);
    for (const map_cell& cell : cells) {
        assert(cell.tile < 1024 && cell.palette < 8);
        // Tile 5 with palette 3 and a vertical flip gives 0x0005 | 0x0C00 | 0x8000 = 0x8C05. A
        // palette below 8 ends at bit 12, which leaves the priority bit 13 clear.
        write_le(bytes,
                 static_cast<std::uint16_t>(cell.tile | cell.palette << 10 |
                                            (cell.flip_h ? 0x4000 : 0) |
                                            (cell.flip_v ? 0x8000 : 0)),
                 2);
    }
    return bytes;
}

std::vector<std::uint8_t> encode_snes_palettes(std::span<const palette> palettes) {
    std::vector<std::uint8_t> bytes;
    // Nothing is padded here: a palette shorter than its stride moves all later ones down, so
    // callers pass them already at full length.
    for (const palette& colors : palettes)
        for (const color6& color : colors) write_le(bytes, pack_color(color, 5, 10, 5, 0), 2);
    return bytes;
}

} // namespace vardel
