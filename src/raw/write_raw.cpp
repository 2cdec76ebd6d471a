// The raw tile data writer.
#include "common/little_endian.h"
#include "raw/raw.h"

#include <array>

namespace vardel {

void append_tile_bytes(std::vector<std::uint8_t>& gfx, const tile_indices& tile, int pal_slots) {
    if (!uses_4bpp(pal_slots)) {
        gfx.insert(gfx.end(), tile.begin(), tile.end());
        return;
    }
    // The left pixel of each pair goes in the low nibble.
    std::array<std::uint8_t, pixels_per_tile / 2> bytes;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(tile[2 * k] | (tile[2 * k + 1] << 4));
    gfx.insert(gfx.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> encode_palettes(std::span<const palette> palette_set, int pal_slots,
                                          int entries_per_palette) {
    std::vector<std::uint8_t> pal;
    pal.reserve(palette_set.size() * static_cast<std::size_t>(entries_per_palette) * 2);
    for (const palette& p : palette_set) {
        for (int s = 0; s < pal_slots; ++s)
            write_le(pal, gba_color(p[static_cast<std::size_t>(s)]), 2);
        // Runs only when a palette fills more entries than it has slots: 12 slots in 16 entries
        // add four zero colors, 8 bytes.
        for (int s = pal_slots; s < entries_per_palette; ++s) write_le(pal, 0, 2);
    }
    return pal;
}

raw_data encode_raw(const converted_tiles& picture, int pal_slots, const layer_settings& layers) {
    const std::span<const tile_indices> index_tiles = picture.index_tiles;
    const bool four_bits = uses_4bpp(pal_slots);
    raw_data raw;
    raw.gfx.reserve(index_tiles.size() * (four_bits ? 32 : 64));
    for (const tile_indices& tile : index_tiles) append_tile_bytes(raw.gfx, tile, pal_slots);

    raw.map.reserve(index_tiles.size() * 2);
    for (std::size_t t = 0; t < index_tiles.size(); ++t) {
        // Neither field is masked: a group above 15 keeps its low four bits, and from tile
        // 4096 on the tile number runs into the group bits.
        std::uint32_t entry = static_cast<std::uint32_t>(layers.first_tile + t);
        if (four_bits) entry |= bank_bits(picture.groups.tile_groups[t], layers);
        write_le(raw.map, entry, 2);
    }

    raw.pal = encode_palettes(picture.groups.palette_set, pal_slots, pal_slots);
    return raw;
}

} // namespace vardel
