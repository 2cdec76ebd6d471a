// The Nintendo DS's background tiles, text map entries and BGR555 palettes.
#include "common/little_endian.h"
#include "target/target.h"

#include "bitmap/bitmap.h"
#include "raw/raw.h"

#include <cassert>

namespace vardel {

std::vector<std::uint8_t> encode_nds_tiles(std::span<const tile_indices> tiles,
                                           int bits_per_pixel) {
    assert(bits_per_pixel == 4 || bits_per_pixel == 8);
    // The DS's 2D engines read the GBA's tiles; append_tile_bytes picks 4 bits up to 16 slots.
    const int slots = bits_per_pixel == 4 ? 16 : 256;
    std::vector<std::uint8_t> bytes;
    // An 8x8 tile takes 8 bytes for each bit of depth, so 32 bytes at 4 bits and 64 at 8.
    bytes.reserve(tiles.size() * static_cast<std::size_t>(8 * bits_per_pixel));
    for (const tile_indices& tile : tiles) append_tile_bytes(bytes, tile, slots);
    return bytes;
}

std::vector<std::uint8_t> encode_nds_map(std::span<const map_cell> cells) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size() * 2);
    for (const map_cell& cell : cells) {
        assert(cell.tile < nds_map_tiles && cell.palette < nds_map_palettes);
        // The fields are ORed in unmasked, so the limits asserted above keep them apart: tile 1024
        // would set bit 10 and read as a horizontal flip. Tile 5 with palette 3 gives 0x3005, and
        // 0x3405 once flip_h is added.
        std::uint32_t entry = cell.tile | static_cast<std::uint32_t>(cell.palette) << 12;
        if (cell.flip_h) entry |= 1u << 10;
        if (cell.flip_v) entry |= 1u << 11;
        write_le(bytes, entry, 2);
    }
    return bytes;
}

std::vector<std::uint8_t> encode_nds_palettes(std::span<const palette> palettes,
                                              int bits_per_pixel) {
    assert(bits_per_pixel == 4 || bits_per_pixel == 8);
    const std::size_t colors = bits_per_pixel == 4 ? 16 : 256;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(palettes.size() * colors * 2);
    for (const palette& p : palettes) {
        // A longer palette would push every later one off its multiple of the stride, and the
        // map's palette numbers would then pick the wrong colors.
        assert(p.size() <= colors);
        for (const color6& c : p) write_le(bytes, gba_color(c), 2); // the GBA's own words
        // Zero words fill the rest: at 4 bits a palette of 10 colors gets 6 of them, so the next
        // one begins at byte 32. An empty palette still takes its whole place.
        for (std::size_t s = p.size(); s < colors; ++s) write_le(bytes, 0, 2);
    }
    return bytes;
}

} // namespace vardel
