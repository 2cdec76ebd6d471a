// The PC Engine's background characters, BAT entries and VCE colors.
#include "target/bit_planes.h"
#include "target/target.h"

#include <cassert>

namespace vardel {

std::vector<std::uint8_t> encode_pce_tiles(std::span<const tile_indices> tiles) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * 32);
    for (const tile_indices& tile : tiles)
        for (int pair = 0; pair < 2; ++pair)
            for (int row = 0; row < tile_size; ++row) {
                bytes.push_back(take_bit_plane(tile, row, 2 * pair));
                bytes.push_back(take_bit_plane(tile, row, 2 * pair + 1));
            }
    return bytes;
}

std::vector<std::uint8_t> encode_pce_map(std::span<const map_cell> cells,
                                         std::uint32_t first_character) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size() * 2);
    for (const map_cell& cell : cells) {
        const std::uint32_t character = first_character + cell.tile;
        assert(character < 4096 && cell.palette < 16 && !cell.flip_h && !cell.flip_v);
        append_word(bytes, static_cast<std::uint16_t>(character | cell.palette << 12));
    }
    return bytes;
}

std::vector<std::uint8_t> encode_pce_palettes(std::span<const palette> palettes) {
    std::vector<std::uint8_t> bytes;
    for (const palette& colors : palettes)
        for (const color6& color : colors) append_word(bytes, pack_color(color, 3, 0, 6, 3));
    return bytes;
}

} // namespace vardel
