// Raw GBA data: tile graphics, tile map and palettes, little-endian and without headers.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vardel {

struct raw_data {
    std::vector<std::uint8_t> gfx; // the tiles, 4 bits per pixel up to 16 slots, else 8
    std::vector<std::uint8_t> map; // one 16-bit entry per tile
    std::vector<std::uint8_t> pal; // every slot of every palette as a 15-bit color
};

// The 4-bit layout serves palettes of up to 16 slots; larger ones take a byte per pixel.
constexpr bool uses_4bpp(int pal_slots) { return pal_slots <= 16; }

// A color as the GBA stores it: red in bits 0-4, green in 5-9, blue in 10-14.
constexpr std::uint16_t gba_color(color6 c) {
    return static_cast<std::uint16_t>(((c.blue >> 1) << 10) | ((c.green >> 1) << 5) | (c.red >> 1));
}

// Every tile keeps graphics of its own: map entry t names tile t, with the group in bits 12-15
// in the 4-bit layout.
raw_data encode_raw(std::span<const tile_indices> index_tiles, std::span<const palette> palette_set,
                    int pal_slots, std::span<const std::uint8_t> tile_groups);

// Writes encode_raw's data to `out_file` + ".gfx", ".map" and ".pal", all or none.
[[nodiscard]] save_status write_raw(const std::string& out_file,
                                    std::span<const tile_indices> index_tiles,
                                    std::span<const palette> palette_set, int pal_slots,
                                    std::span<const std::uint8_t> tile_groups);

} // namespace vardel
