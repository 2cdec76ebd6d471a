// The consoles' test picture.
#include "consoles/tile_scene.h"

#include <cassert>

namespace vardel::test {

// Writes index in base 2^bits: red is the lowest digit, green the next, and blue the third digit
// plus 7 * index. Colors stay distinct because red alone fixes what 7 * index adds to blue modulo
// the levels. With bits 4, index 17 gives red 1, green 1 and blue (0 + 119) % 16 = 7.
color6 scene_color(int index, int bits) {
    const int levels = 1 << bits;
    const int r = index % levels, g = index / levels % levels;
    const int b = (index / (levels * levels) + 7 * index) % levels;
    // Fill the bits below the cut with a pattern that changes from color to color.
    const int below = (1 << (6 - bits)) - 1;
    const auto level6 = [&](int level, int salt) {
        return static_cast<std::uint8_t>(level << (6 - bits) | ((index + salt) & below));
    };
    return {level6(b, 1), level6(g, 2), level6(r, 3)};
}

// Cells take their tile and palette modulo the shape's counts, so these must be above 0.
tile_scene make_scene(const scene_shape& shape) {
    tile_scene scene;
    scene.width = shape.width;
    scene.height = shape.height;
    for (int k = 0; k < shape.tile_count; ++k) {
        tile_indices tile{};
        // The x * y term and the unequal steps keep every tile unlike its own mirror images.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile[static_cast<std::size_t>(y * 8 + x)] =
                    static_cast<std::uint8_t>((29 * k + 11 * y + 3 * x + x * y) % shape.slots);
        scene.tiles.push_back(tile);
    }
    for (int cy = 0; cy < shape.height; ++cy)
        for (int cx = 0; cx < shape.width; ++cx) {
            map_cell cell;
            cell.tile =
                shape.first_tile + static_cast<std::uint32_t>((cx + 7 * cy) % shape.tile_count);
            cell.palette = static_cast<std::uint8_t>((cx / 4 + cy) % shape.palette_count);
            cell.flip_h = cx % 2 == 1;
            cell.flip_v = cx / 2 % 2 == 1;
            scene.cells.push_back(cell);
        }
    // Colors are numbered on through the palettes: palette_count * slots must not exceed 2^(3 *
    // level_bits), or levels repeat.
    for (int p = 0; p < shape.palette_count; ++p) {
        palette colors;
        for (int s = 0; s < shape.slots; ++s)
            colors.push_back(scene_color(p * shape.slots + s, shape.level_bits));
        scene.palettes.push_back(colors);
    }
    return scene;
}

shown_slot slot_at(const tile_scene& scene, int x, int y, std::uint32_t first_tile) {
    assert(x >= 0 && y >= 0 && x < scene.width * 8 && y < scene.height * 8);
    const map_cell& cell = scene.cells[static_cast<std::size_t>(y / 8 * scene.width + x / 8)];
    // Pixel x = 9 is column 1 of cell 1, which make_scene flips left-right, so column 6 is read.
    const int tx = cell.flip_h ? 7 - x % 8 : x % 8, ty = cell.flip_v ? 7 - y % 8 : y % 8;
    // Must be the first_tile given to make_scene: cells count from it, the vector from 0.
    const tile_indices& tile = scene.tiles[cell.tile - first_tile];
    return {cell.palette, tile[static_cast<std::size_t>(ty * 8 + tx)]};
}

} // namespace vardel::test
