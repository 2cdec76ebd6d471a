// tests/grit/show_grit.c, the program that shows grit-format data, built with data made here in
// grit's names (fooTiles, fooTilesLen, ...) and run on mGBA: each frame must be the picture the
// data describe, so that the frames pinned for grit's conversions show what the data say.
#include "encode/encode.h"
#include "support/fixtures.h"
#if VARDEL_HAVE_MGBA
#include "gba/run_rom.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t backdrop = 0x2108; // show_grit.c's, where the data have no palette

// One array of the data: its name's suffix, its bytes and the element type's size.
struct data_array {
    std::string suffix; // Tiles, Map, Pal, Bitmap
    std::vector<std::uint8_t> bytes;
    int element = 4;
};

// A ROM's data and glue, and the frame it must show.
struct show_case {
    std::string name;
    std::vector<data_array> arrays;
    std::vector<std::string> glue; // NAME VALUE, the data's own names given as pic...
    std::function<std::uint16_t(int, int)> expected_pixel;
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t color_of(int i) {
    return static_cast<std::uint16_t>(((i * 5 + 1) & 31) | ((i * 9 + 2) & 31) << 5 |
                                      ((i * 3 + 7) & 31) << 10);
}

// Pixel (x, y) of 4-bit test tile t: a pattern that shows any flip, 0 in one corner.
int tile_pixel(int t, int x, int y) { return x + y == 0 ? 0 : (t * 3 + x + 2 * y) % 15 + 1; }

// A text background: three 4-bit tiles (the first blank), a 30x20 map in rows of tiles with
// every flip and two banks, a palette of 32 colors; the tiles packed with LZ77, the map with
// Huffman, as a converter may write them.
show_case make_text_case() {
    std::vector<std::uint8_t> tiles(32, 0);
    for (int t = 1; t < 3; ++t)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; x += 2)
                tiles.push_back(
                    static_cast<std::uint8_t>(tile_pixel(t, x, y) | tile_pixel(t, x + 1, y) << 4));
    std::vector<std::uint16_t> map;
    std::vector<std::uint8_t> map_bytes, pal;
    for (int ty = 0; ty < 20; ++ty)
        for (int tx = 0; tx < 30; ++tx) {
            const int k = tx * 7 + ty * 3;
            const std::uint16_t entry =
                static_cast<std::uint16_t>((k % 3) | ((k / 3) % 4) << 10 | ((k / 12) % 2) << 12);
            map.push_back(entry);
            put16(map_bytes, entry);
        }
    for (int i = 0; i < 32; ++i) put16(pal, color_of(i));
    return {"text_flat",
            {{"Tiles", compress_lz77(tiles), 4},
             {"Map", compress_huffman(map_bytes, 8), 2},
             {"Pal", pal, 2}},
            {"SHOW_KIND SHOW_TEXT_BG", "SHOW_BPP 4", "SHOW_TILES picTiles",
             "SHOW_TILES_LEN picTilesLen", "SHOW_TILES_CPRS SHOW_LZ77", "SHOW_MAP picMap",
             "SHOW_MAP_LEN picMapLen", "SHOW_MAP_CPRS SHOW_HUFFMAN", "SHOW_MAP_WIDTH 30",
             "SHOW_MAP_HEIGHT 20", "SHOW_MAP_SBB 0", "SHOW_PAL picPal", "SHOW_PAL_LEN picPalLen",
             "SHOW_PAL_CPRS SHOW_RAW"},
            [map](int x, int y) {
                const std::uint16_t e = map[static_cast<std::size_t>(y / 8 * 30 + x / 8)];
                int px = x % 8, py = y % 8;
                if (e & 0x400) px = 7 - px;
                if (e & 0x800) py = 7 - py;
                const int t = e & 0x3FF, v = t == 0 ? 0 : tile_pixel(t, px, py);
                return v == 0 ? color_of(0) : color_of((e >> 12) * 16 + v);
            }};
}

// Objects of 16x16 pixels at 8 bits, three of them, without a palette (show_grit.c's own).
show_case make_objects_case() {
    std::vector<std::uint8_t> tiles;
    for (int n = 0; n < 3; ++n)
        for (int t = 0; t < 4; ++t) // 1D: the object's tiles row by row
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    tiles.push_back(static_cast<std::uint8_t>(
                        (x == 0 && y == 0) ? 0 : 1 + n * 60 + t * 13 + x + y * 3));
    const auto fixed_color = [](int i) {
        return i == 0 ? backdrop
                      : static_cast<std::uint16_t>(((i * 7 + 3) & 31) | ((i * 13 + 5) & 31) << 5 |
                                                   ((i * 23 + 11) & 31) << 10);
    };
    return {"objects_8bpp",
            {{"Tiles", tiles, 4}},
            {"SHOW_KIND SHOW_OBJECTS", "SHOW_BPP 8", "SHOW_TILES picTiles",
             "SHOW_TILES_LEN picTilesLen", "SHOW_TILES_CPRS SHOW_RAW", "SHOW_OBJ_WIDTH 16",
             "SHOW_OBJ_HEIGHT 16"},
            [tiles, fixed_color](int x, int y) {
                if (y >= 16 || x >= 48) return backdrop;
                const int n = x / 16, t = (y / 8) * 2 + (x % 16) / 8;
                const int v =
                    tiles[static_cast<std::size_t>(((n * 4 + t) * 8 + y % 8) * 8 + x % 8)];
                return v == 0 ? backdrop : fixed_color(v);
            }};
}

// A 240x160 bitmap of 16-bit colors in mode 3, packed with run-length.
show_case make_bitmap_case() {
    std::vector<std::uint8_t> pixels;
    const auto color = [](int x, int y) {
        return static_cast<std::uint16_t>((x / 16) | (y / 8) << 5 | ((x + y) / 32 % 32) << 10);
    };
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) put16(pixels, color(x, y));
    return {"bitmap_mode3",
            {{"Bitmap", compress_rle(pixels), 4}},
            {"SHOW_KIND SHOW_BITMAP", "SHOW_BPP 16", "SHOW_BITMAP picBitmap",
             "SHOW_BITMAP_LEN picBitmapLen", "SHOW_BITMAP_CPRS SHOW_RLE", "SHOW_BITMAP_WIDTH 240",
             "SHOW_BITMAP_HEIGHT 160"},
            color};
}

const fs::path work = fs::path(VARDEL_GBA_WORK_DIR) / "show_grit";

void write_data(const show_case& c, const fs::path& dir) {
    std::ofstream header(dir / "pic.h"), source(dir / "pic.c"), glue(dir / "show_glue.h");
    const char* types[] = {"", "char", "short", "", "int"};
    for (const data_array& a : c.arrays) {
        const std::size_t count =
            (a.bytes.size() + 3) / 4 * 4 / static_cast<std::size_t>(a.element);
        header << "#define pic" << a.suffix << "Len " << a.bytes.size()
               << "\nextern const unsigned " << types[a.element] << " pic" << a.suffix << "["
               << count << "];\n";
        // the elements little-endian, as the ARM reads them; the last one padded with zeros
        source << "const unsigned " << types[a.element] << " pic" << a.suffix << "[" << count
               << "] __attribute__((aligned(4))) = {";
        for (std::size_t i = 0; i < count * static_cast<std::size_t>(a.element);
             i += static_cast<std::size_t>(a.element)) {
            std::uint32_t value = 0;
            for (int b = 0; b < a.element; ++b)
                if (i + static_cast<std::size_t>(b) < a.bytes.size())
                    value |= static_cast<std::uint32_t>(a.bytes[i + static_cast<std::size_t>(b)])
                             << (8 * b);
            source << value << "u,";
        }
        source << "};\n";
    }
    glue << "#include \"pic.h\"\n";
    for (const std::string& line : c.glue) glue << "#define " << line << "\n";
}

bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

[[maybe_unused]] std::string build_rom(const show_case& c) {
    const fs::path dir = work / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_data(c, dir);
    const std::string example = VARDEL_GBA_EXAMPLE_DIR;
    const std::string command =
        "arm-none-eabi-gcc -mcpu=arm7tdmi -mthumb -mthumb-interwork -O2 -Wall -Wextra "
        "-ffreestanding -fno-tree-loop-distribute-patterns -nostdlib -T " +
        example + "/gba.ld -I" + example + " -I" + dir.string() + " " + example + "/crt0.s " +
        VARDEL_GRIT_TESTS_DIR + "/show_grit.c " + (dir / "pic.c").string() + " -lgcc -o " +
        (dir / "show.elf").string() + " && arm-none-eabi-objcopy -O binary " +
        (dir / "show.elf").string() + " " + (dir / "show.gba").string() + " > " +
        (dir / "build.log").string() + " 2>&1";
    if (std::system(command.c_str()) == 0) return {};
    std::ifstream log(dir / "build.log");
    return "show_grit.c did not build:\n" + std::string(std::istreambuf_iterator<char>(log), {});
}

class show_grit : public ::testing::TestWithParam<show_case> {};

TEST_P(show_grit, shows_what_the_data_describe) {
    if (!VARDEL_HAVE_MGBA)
        GTEST_SKIP() << "no libmgba: install libmgba-dev (scripts/setup.sh --gba) and reconfigure";
    if (!command_exists("arm-none-eabi-gcc"))
        GTEST_SKIP() << "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh --gba)";
#if VARDEL_HAVE_MGBA
    const show_case& c = GetParam();
    ASSERT_EQ(build_rom(c), "");
    std::string error;
    test::rom_handle rom = test::start_rom((work / c.name / "show.gba").string(), error);
    ASSERT_TRUE(rom) << error;
    ASSERT_TRUE(test::run_until_shown(*rom)) << "the program shows nothing";
    const std::vector<std::uint32_t> frame = test::read_frame(*rom);
    int differences = 0;
    std::ostringstream first;
    for (int y = 0; y < test::gba_height; ++y)
        for (int x = 0; x < test::gba_width; ++x)
            if (frame[static_cast<std::size_t>(y * test::gba_width + x)] !=
                    c.expected_pixel(x, y) &&
                differences++ == 0)
                first << x << "," << y;
    EXPECT_EQ(differences, 0) << "first at " << first.str();
    EXPECT_EQ(test::read_warnings(*rom), "");
#endif
}

void PrintTo(const show_case& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    kinds, show_grit, ::testing::Values(make_text_case(), make_objects_case(), make_bitmap_case()),
    [](const ::testing::TestParamInfo<show_case>& info) { return info.param.name; });

} // namespace
} // namespace vardel
