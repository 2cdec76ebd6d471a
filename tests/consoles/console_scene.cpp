// The test pictures of the console programs and their comparison with a core's frame.
#include "consoles/console_scene.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vardel::test {

namespace {

// A tile's slot at (x, y): a mix of the tile number, the row and the column that differs from
// row to row and column to column, with slot 0 in a corner of its own (x + y == 2).
std::uint8_t slot_for(int tile, int x, int y, int slots) {
    // Corner slot 0 lies on a diagonal that neither a horizontal, a vertical nor a double flip
    // maps onto itself, so a flip moves it: (0, 2) goes to (7, 2), (0, 5) or (7, 5).
    if (x + y == 2) return 0;
    const unsigned mixed = static_cast<unsigned>(tile * 29 + x * 5 + y * y * 3 + x * y + 1);
    // The remainder gives 1 to slots - 1, which keeps slot 0 on the diagonal alone; slots must be
    // at least 2, or this divides by zero. With 4 slots, tile 1 at (3, 2) mixes to 29 + 15 + 12 +
    // 6 + 1 = 63, and 1 + 63 % 3 is slot 1.
    return static_cast<std::uint8_t>(1 + mixed % static_cast<unsigned>(slots - 1));
}

// Distinct colors for every (palette, slot): the entry's number spread over the three levels
// by an odd multiplier, which is one to one modulo 2^(3 * bits).
color6 color_for(int entry, int bits) {
    const unsigned total = 1u << (3 * bits);
    // The product may wrap at 32 bits without harm, since total is a power of two that divides
    // 2^32. Colors stay distinct while entry is below total, 32768 for 5 bits.
    const unsigned spread = (static_cast<unsigned>(entry) * 2654435761u + 12345u) % total;
    const unsigned mask = (1u << bits) - 1;
    const auto level6 = [&](unsigned v) {
        // Puts the level in the top of color6's six bits, so bits may be 6 at most. Entry 0 at 5
        // bits spreads to 12345, whose levels 25, 1 and 12 become 50, 2 and 24.
        return static_cast<std::uint8_t>((v & mask) << (6 - bits));
    };
    return color6{level6(spread), level6(spread >> bits), level6(spread >> (2 * bits))};
}

} // namespace

tile_scene make_scene(const scene_shape& shape) {
    tile_scene scene{shape, {}, {}, {}};
    for (int t = 0; t < shape.tiles; ++t) {
        tile_indices tile{};
        for (int y = 0; y < tile_size; ++y)
            for (int x = 0; x < tile_size; ++x)
                tile[static_cast<std::size_t>(y * tile_size + x)] = slot_for(t, x, y, shape.slots);
        scene.tiles.push_back(tile);
    }
    const int cells = shape.width * shape.height;
    for (int i = 0; i < cells; ++i) {
        map_cell cell;
        // Steps of 7 reach every tile, in a scrambled order, where the tile count is no multiple
        // of 7 and the map has as many cells.
        cell.tile = static_cast<std::uint32_t>(i * 7 % shape.tiles);
        // Adding the row number moves the palettes on by one in each row. On a map 32 wide with 8
        // palettes, cell 32 gets palette 33 % 8 = 1 below cell 0's palette 0; without the shift
        // each column would keep one palette.
        cell.palette = static_cast<std::uint8_t>((i + i / shape.width) % shape.palettes);
        if (shape.flips) {
            // Runs through the four cases in turn: none, horizontal, vertical, both.
            cell.flip_h = i % 4 == 1 || i % 4 == 3;
            cell.flip_v = i % 4 == 2 || i % 4 == 3;
        }
        scene.cells.push_back(cell);
    }
    // Entries are numbered through all palettes, so color_for never gets the same number twice and
    // a wrong palette shows up as a wrong color.
    for (int p = 0; p < shape.palettes; ++p) {
        palette colors;
        for (int s = 0; s < shape.slots; ++s)
            colors.push_back(color_for(p * shape.slots + s, shape.level_bits));
        scene.palettes.push_back(colors);
    }
    return scene;
}

std::vector<levels> expect_picture(const tile_scene& scene, slot_zero_rule rule) {
    const int width = scene.shape.width * tile_size, height = scene.shape.height * tile_size;
    const int bits = scene.shape.level_bits;
    std::vector<levels> picture(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const map_cell& cell = scene.cells[static_cast<std::size_t>(
                y / tile_size * scene.shape.width + x / tile_size)];
            // A flipped cell is read from the opposite edge: picture column 10 is column 2 of its
            // tile, or 5 when flipped.
            const int tx = cell.flip_h ? 7 - x % tile_size : x % tile_size;
            const int ty = cell.flip_v ? 7 - y % tile_size : y % tile_size;
            const std::uint8_t slot =
                scene.tiles[cell.tile][static_cast<std::size_t>(ty * tile_size + tx)];
            // The rule matters for slot 0 alone; other slots take their color from the cell's
            // palette under both rules.
            const color6 c = slot == 0 && rule == slot_zero_rule::first_palette
                                 ? scene.palettes[0][0]
                                 : scene.palettes[cell.palette][slot];
            picture[static_cast<std::size_t>(y * width + x)] = {
                cut_level(c.red, bits), cut_level(c.green, bits), cut_level(c.blue, bits)};
        }
    return picture;
}

int count_differences(const core_frame& frame, frame_window window,
                      const std::vector<levels>& expected, int width, int height, int bits,
                      std::string& report) {
    std::ostringstream out;
    // A frame too small for the window counts as wholly different, and returning here keeps
    // frame.at within the frame.
    if (frame.width < window.left + width * window.x_scale || frame.height < window.top + height) {
        report = "the frame is " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
        return width * height;
    }
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * window.x_scale; ++x) {
            const std::uint8_t* p = frame.at(window.left + x, window.top + y);
            // Keeps the top bits of each 8-bit level, which undoes the front end's widening: 206
            // >> 3 is 25 again at 5 bits.
            const levels shown = {static_cast<std::uint8_t>(p[0] >> (8 - bits)),
                                  static_cast<std::uint8_t>(p[1] >> (8 - bits)),
                                  static_cast<std::uint8_t>(p[2] >> (8 - bits))};
            // Neighboring frame columns share one expected pixel when x_scale is above 1, so one
            // wrong console pixel can add up to x_scale to the count.
            const levels& want = expected[static_cast<std::size_t>(y * width + x / window.x_scale)];
            if (shown == want) continue;
            // The count goes on past the eighth difference; just the descriptions stop, to keep
            // the report readable.
            if (++differing <= 8)
                out << "(" << x / window.x_scale << ", " << y << "): shown " << int{shown[0]} << " "
                    << int{shown[1]} << " " << int{shown[2]} << ", expected " << int{want[0]} << " "
                    << int{want[1]} << " " << int{want[2]} << "\n";
        }
    report = out.str();
    return differing;
}

int run_command(const std::string& command, std::string& output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    // Reached once the pipe is open; when popen fails, output keeps what it held.
    output.clear();
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_program(const std::string& program) {
    std::string output;
    // The shell's own `command -v` exits with 0 when it finds the name, so the program itself is
    // not run.
    return run_command("command -v " + program, output) == 0;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as empty, so callers see a missing file as a wrong size
    // or as missing bytes.
    return {std::istreambuf_iterator<char>(file), {}};
}

} // namespace vardel::test
