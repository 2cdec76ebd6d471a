// Test pictures for the console programs: tiles, a map and palettes made from a small table,
// the picture they must show at the console's levels, and the comparison with a core's frame.
#pragma once

#include "consoles/libretro_runner.h"
#include "target/target.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vardel::test {

// What a console's layout allows: the map's size in tiles, the stored tiles, the palettes and
// their entries, the bits of each level, and whether map cells flip.
struct scene_shape {
    int width = 0;
    int height = 0;
    int tiles = 0;
    int palettes = 0;
    int slots = 0;
    int level_bits = 5;
    bool flips = true;
};

// Where a pixel of slot 0 takes its color from.
enum class slot_zero_rule {
    own_palette,   // drawn from its cell's palette (Game Boy Color)
    first_palette, // transparent: the backdrop, palette 0's slot 0 (SNES, PC Engine, WonderSwan)
};

struct tile_scene {
    scene_shape shape;
    std::vector<tile_indices> tiles;
    std::vector<map_cell> cells; // row-major, shape.width cells a row
    std::vector<palette> palettes;
};

// Tiles whose rows and columns all differ (so a flip or a swapped byte shows), slot 0 in each,
// every tile and every palette on the map, flips on every fourth cell or so where allowed, and
// colors that are all different at the console's levels.
tile_scene make_scene(const scene_shape& shape);

// The picture the scene shows, shape.width * 8 by shape.height * 8 pixels, row-major, each
// pixel's red, green and blue at the console's levels.
using levels = std::array<std::uint8_t, 3>;
std::vector<levels> expect_picture(const tile_scene& scene, slot_zero_rule rule);

// Where a console's picture lies in a core's frame: its top-left pixel, and how many frame
// pixels wide each of the console's pixels is drawn.
struct frame_window {
    int left = 0;
    int top = 0;
    int x_scale = 1;
};

// The frame pixels in the window, cut to `bits` per level, that differ from `expected` (the
// console's width by height pixels); the first few are described in `report`. Every frame
// pixel of a wide console pixel must show it.
int count_differences(const core_frame& frame, frame_window window,
                      const std::vector<levels>& expected, int width, int height, int bits,
                      std::string& report);

// Runs a shell command; its output (both streams) goes to `output`. Returns its exit status.
int run_command(const std::string& command, std::string& output);

// Whether `program` is on the PATH.
bool have_program(const std::string& program);

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

} // namespace vardel::test
