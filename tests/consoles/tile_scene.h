// A test picture for the consoles' emulator tests, built from a small rule: asymmetric tiles,
// every palette used, every flip, and a color for each palette's every slot that the console
// keeps apart from the others.
#pragma once

#include "target/target.h"

#include <cstdint>
#include <vector>

namespace vardel::test {

struct tile_scene {
    std::vector<tile_indices> tiles;
    std::vector<map_cell> cells; // row-major, width x height
    int width = 0, height = 0;   // cells
    std::vector<palette> palettes;
};

struct scene_shape {
    int width = 0, height = 0; // cells
    int tile_count = 0;
    int palette_count = 0;
    int slots = 16;               // colors per palette, slot 0 included
    int level_bits = 5;           // the console's levels: colors differ at this many bits
    std::uint32_t first_tile = 0; // map cells name tiles from this number on
};

// Cells cycle through the flips along a row (none, left-right, top-bottom, both) and change
// palette every four cells and every row, so each palette meets each flip.
tile_scene make_scene(const scene_shape& shape);

// What the map shows at pixel (x, y) of its top-left corner: the palette and slot, flips applied.
struct shown_slot {
    int palette = 0;
    int slot = 0;
};
shown_slot slot_at(const tile_scene& scene, int x, int y, std::uint32_t first_tile);

// A color whose levels cut to `bits` differ for each index below 2^(3 bits) and cover every
// level of each channel; the bits below the cut are not zero, so an encoder must cut them.
color6 scene_color(int index, int bits);

} // namespace vardel::test
