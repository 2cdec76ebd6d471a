// The raw tile data writer.
#include "raw/raw.h"

namespace vardel {
namespace {

void write_tile(std::vector<std::uint8_t>& gfx, const tile_indices& tile, bool four_bits) {
    if (!four_bits) {
        gfx.insert(gfx.end(), tile.begin(), tile.end());
        return;
    }
    // The left pixel of each pair goes in the low nibble.
    for (std::size_t k = 0; k < 32; ++k)
        write_le(gfx, static_cast<std::uint32_t>(tile[2 * k] | (tile[2 * k + 1] << 4)), 1);
}

} // namespace

raw_data encode_raw(std::span<const tile_indices> index_tiles, std::span<const palette> palette_set,
                    int pal_slots, std::span<const std::uint8_t> tile_groups) {
    const bool four_bits = uses_4bpp(pal_slots);
    raw_data raw;
    raw.gfx.reserve(index_tiles.size() * (four_bits ? 32 : 64));
    for (const tile_indices& tile : index_tiles) write_tile(raw.gfx, tile, four_bits);

    raw.map.reserve(index_tiles.size() * 2);
    for (std::size_t t = 0; t < index_tiles.size(); ++t) {
        // Neither field is masked: a group above 15 keeps its low four bits, and from tile
        // 4096 on the tile number runs into the group bits.
        std::uint32_t entry = static_cast<std::uint32_t>(t);
        if (four_bits) entry |= static_cast<std::uint32_t>(tile_groups[t]) << 12;
        write_le(raw.map, entry, 2);
    }

    for (const palette& pal : palette_set)
        for (int s = 0; s < pal_slots; ++s) write_le(raw.pal, gba_color(pal[static_cast<std::size_t>(s)]), 2);
    return raw;
}

save_status write_raw(const std::string& out_file, std::span<const tile_indices> index_tiles,
                      std::span<const palette> palette_set, int pal_slots,
                      std::span<const std::uint8_t> tile_groups) {
    raw_data raw = encode_raw(index_tiles, palette_set, pal_slots, tile_groups);
    const output_file files[] = {{out_file + ".gfx", std::move(raw.gfx)},
                                 {out_file + ".map", std::move(raw.map)},
                                 {out_file + ".pal", std::move(raw.pal)}};
    return save_files(files);
}

} // namespace vardel
