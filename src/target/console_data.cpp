// A picture's stored tiles, map cells and palettes in the bytes of the console's video memory.
#include "target/target.h"

#include <cassert>

namespace vardel {
namespace {

// Each palette padded with black to `stride` entries, so that palette p begins at entry
// stride * p, the number the map names.
std::vector<palette> pad_palettes(std::span<const palette> palettes, int stride) {
    std::vector<palette> padded(palettes.begin(), palettes.end());
    for (palette& p : padded)
        if (p.size() < static_cast<std::size_t>(stride)) p.resize(static_cast<std::size_t>(stride));
    return padded;
}

} // namespace

console_data encode_console_data(const console_rules& rules, int bits_per_pixel,
                                 std::span<const tile_indices> tiles,
                                 std::span<const map_cell> cells, std::span<const palette> palettes,
                                 int palette_stride) {
    const std::vector<palette> padded = pad_palettes(palettes, palette_stride);
    console_data d;
    switch (rules.id) {
    case console::gba: // the GBA writes its own files (raw/, encode/)
        assert(false);
        break;
    case console::nds:
        d.tiles = encode_nds_tiles(tiles, bits_per_pixel);
        d.map = encode_nds_map(cells);
        d.palettes = encode_nds_palettes(padded, bits_per_pixel);
        break;
    case console::snes:
        d.tiles = encode_snes_tiles(tiles, bits_per_pixel);
        d.map = encode_snes_map(cells);
        d.palettes = encode_snes_palettes(padded);
        break;
    case console::gbc:
        d.tiles = encode_gbc_tiles(tiles);
        d.map = encode_gbc_map(cells);
        d.attributes = encode_gbc_attributes(cells);
        d.palettes = encode_gbc_palettes(padded);
        break;
    case console::pce:
        d.tiles = encode_pce_tiles(tiles);
        d.map = encode_pce_map(cells, 0); // the cells number the characters themselves
        d.palettes = encode_pce_palettes(padded);
        break;
    case console::wsc:
        d.tiles = encode_wsc_tiles(tiles, false);
        d.map = encode_wsc_map(cells);
        d.palettes = encode_wsc_palettes(padded);
        break;
    case console::md:
        d.tiles = encode_md_tiles(tiles);
        d.map = encode_md_map(cells, false);
        d.palettes = encode_md_palettes(padded);
        break;
    }
    return d;
}

} // namespace vardel
