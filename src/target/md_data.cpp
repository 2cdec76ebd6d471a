// The Mega Drive's tiles, name table entries and CRAM colors.
#include "target/target.h"

#include <cassert>

namespace vardel {
namespace {

// High byte first, as the Mega Drive's 68000 orders words; bits above 15 are dropped.
void append_be16(std::vector<std::uint8_t>& out, std::uint32_t word) {
    out.push_back(static_cast<std::uint8_t>(word >> 8));
    out.push_back(static_cast<std::uint8_t>(word));
}

// 0000BBB0GGG0RRR0: each 3-bit level above a zero bit.
std::uint32_t md_color(color6 c) {
    // Full blue and red without green give 7 << 9 | 7 << 1 = 0x0E0E.
    return static_cast<std::uint32_t>(cut_level(c.blue, 3) << 9 | cut_level(c.green, 3) << 5 |
                                      cut_level(c.red, 3) << 1);
}

} // namespace

std::vector<std::uint8_t> encode_md_tiles(std::span<const tile_indices> tiles) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(tiles.size() * 32);
    for (const tile_indices& tile : tiles)
        for (std::size_t k = 0; k < 32; ++k) {
            // A right pixel's slot above 15 would spill into the left pixel's half of the byte.
            assert(tile[2 * k] < 16 && tile[2 * k + 1] < 16);
            // Two pixels a byte, the left one in the high half: slots 5 and 10 give 0x5A.
            bytes.push_back(static_cast<std::uint8_t>(tile[2 * k] << 4 | tile[2 * k + 1]));
        }
    return bytes;
}

std::vector<std::uint8_t> encode_md_map(std::span<const map_cell> cells, bool high_priority) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(cells.size() * 2);
    for (const map_cell& cell : cells) {
        assert(cell.tile < md_map_tiles && cell.palette < md_map_palettes);
        // The tile number sits directly below the flip bits, so one too large would change them.
        // Tile 5 with palette 2 and a left-right flip gives 0x4000 | 0x0800 | 5 = 0x4805.
        std::uint32_t entry = cell.tile | static_cast<std::uint32_t>(cell.palette) << 13;
        if (high_priority) entry |= 1u << 15;
        if (cell.flip_v) entry |= 1u << 12;
        if (cell.flip_h) entry |= 1u << 11;
        append_be16(bytes, entry);
    }
    return bytes;
}

std::vector<std::uint8_t> encode_md_palettes(std::span<const palette> palettes) {
    assert(palettes.size() <= md_map_palettes);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(palettes.size() * md_palette_colors * 2);
    for (const palette& p : palettes) {
        assert(p.size() <= md_palette_colors);
        for (const color6& c : p) append_be16(bytes, md_color(c));
        // Fills short palettes with black, so that palette p begins at color p *
        // md_palette_colors.
        for (std::size_t s = p.size(); s < md_palette_colors; ++s) append_be16(bytes, 0);
    }
    return bytes;
}

} // namespace vardel
