// The console encoders' bytes for small known inputs, worked out by hand from each console's
// documented layout: where the emulator tests skip (no core), these still catch a swapped byte,
// plane or field.
#include "target/target.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

using bytes = std::vector<std::uint8_t>;

// A tile whose first row is the slots 1 2 3 4 5 6 7 8 (each taken modulo `slots`) and whose
// other rows are 0, but for the left pixel of the last row, slot `corner`.
tile_indices known_tile(std::uint8_t corner, int slots = 256) {
    tile_indices tile{};
    for (int x = 0; x < 8; ++x)
        tile[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x + 1) % slots);
    tile[56] = corner;
    return tile;
}

// Row 0 of the known tile as bit planes 0-3, the left pixel in bit 7.
constexpr std::uint8_t row0_plane[4] = {0xAA, 0x66, 0x1E, 0x01};

TEST(target_tiles, put_planes_and_pixels_where_each_console_reads_them) {
    const tile_indices tile = known_tile(0x83);
    const std::vector<tile_indices> tiles{tile};

    // 2 bits: the slots 1 2 3 0 1 2 3 0.
    bytes planar2(16, 0);
    planar2[0] = 0xAA, planar2[1] = 0x66, planar2[14] = 0x80, planar2[15] = 0x80;
    const std::vector<tile_indices> tiles2{known_tile(3, 4)};
    EXPECT_EQ(encode_gbc_tiles(tiles2), planar2);
    EXPECT_EQ(encode_snes_tiles(tiles2, 2), planar2);

    // SNES and PC Engine: planes 0 and 1 of all rows, then planes 2 and 3, ...
    bytes planar4(32, 0);
    planar4[0] = row0_plane[0], planar4[1] = row0_plane[1], planar4[14] = 0x80, planar4[15] = 0x80;
    planar4[16] = row0_plane[2], planar4[17] = row0_plane[3];
    EXPECT_EQ(encode_pce_tiles(tiles), planar4);
    EXPECT_EQ(encode_snes_tiles(tiles, 4), planar4);
    bytes snes8 = planar4;
    snes8.resize(64, 0);
    snes8[63] = 0x80; // plane 7 of the last row: the corner's slot 0x83
    EXPECT_EQ(encode_snes_tiles(tiles, 8), snes8);

    // WonderSwan Color: each row's four planes together, or its pixels two to a byte.
    bytes wsc_planar(32, 0);
    for (int p = 0; p < 4; ++p) wsc_planar[static_cast<std::size_t>(p)] = row0_plane[p];
    wsc_planar[28] = 0x80, wsc_planar[29] = 0x80;
    EXPECT_EQ(encode_wsc_tiles(std::vector<tile_indices>{known_tile(3)}, false), wsc_planar);
    bytes wsc_packed(32, 0);
    wsc_packed[0] = 0x12, wsc_packed[1] = 0x34, wsc_packed[2] = 0x56, wsc_packed[3] = 0x78;
    wsc_packed[28] = 0x30;
    EXPECT_EQ(encode_wsc_tiles(std::vector<tile_indices>{known_tile(3)}, true), wsc_packed);
}

TEST(target_maps, put_each_field_in_its_bits_little_endian) {
    const map_cell snes{0x2AB, 5, true, false};
    EXPECT_EQ(encode_snes_map(std::vector<map_cell>{snes}), (bytes{0xAB, 0x56}));
    const map_cell gbc{300, 6, false, true};
    EXPECT_EQ(encode_gbc_map(std::vector<map_cell>{gbc}), bytes{44});
    EXPECT_EQ(encode_gbc_attributes(std::vector<map_cell>{gbc}), bytes{0x4E});
    const map_cell pce{5, 15, false, false};
    EXPECT_EQ(encode_pce_map(std::vector<map_cell>{pce}, 0x100), (bytes{0x05, 0xF1}));
    const map_cell wsc{700, 9, true, false}; // tile 188 of bank 1
    EXPECT_EQ(encode_wsc_map(std::vector<map_cell>{wsc}), (bytes{0xBC, 0x72}));
}

TEST(target_palettes, keep_each_consoles_top_bits_in_its_channel_order) {
    // Red 63, green 32, blue 1 (6-bit levels): at 5 bits 31 16 0, at 4 bits 15 8 0, at 3
    // bits 7 4 0.
    const std::vector<palette> palettes{{color6{1, 32, 63}, color6{63, 0, 0}}};
    EXPECT_EQ(encode_snes_palettes(palettes), (bytes{0x1F, 0x02, 0x00, 0x7C}));
    EXPECT_EQ(encode_gbc_palettes(palettes), (bytes{0x1F, 0x02, 0x00, 0x7C}));
    EXPECT_EQ(encode_pce_palettes(palettes), (bytes{0x38, 0x01, 0x07, 0x00}));
    EXPECT_EQ(encode_wsc_palettes(palettes), (bytes{0x80, 0x0F, 0x0F, 0x00}));
}

} // namespace
} // namespace vardel
