// The Mega Drive's encoded tiles, name table and palettes shown by a display program of our own
// (md/show_tiles.s) on mednafen: every pixel of the frame must be the expected picture's at the
// console's 3-bit levels.
#include "consoles/converted_picture.h"
#include "consoles/mednafen_run.h"
#include "consoles/tile_scene.h"
#include "support/fixtures.h"
#include "target/target.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

constexpr int screen_width = 320, screen_height = 224; // H40, NTSC's 28 rows of cells

// One ROM: the scene on plane A at low priority over the backdrop, or on plane B at high
// priority in front of plane A filled with one opaque tile at low priority.
struct md_variant {
    std::string name;
    bool high_priority_on_b = false;
};

const md_variant variants[] = {{"plane_a_over_backdrop", false}, {"plane_b_in_front_of_a", true}};

// Tiles from number 1030 on (VRAM 0x80C0, below the planes at 0xC000), so that bit 10 of the tile
// field is set; tile 0 stays blank for the cells outside the map.
constexpr std::uint32_t first_tile = 1030;
constexpr int backdrop_palette = 1, backdrop_slot = 0; // register 7: a slot 0 that CRAM keeps
constexpr int fill_palette = 3, fill_slot = 9;

bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string hex(std::uint32_t v) {
    std::ostringstream out;
    out << "0x" << std::hex << v;
    return out.str();
}

// mednafen widens a 3-bit level v to 34 v (0, 34, ..., 238): its 4-bit intensity 2 v, of which
// shadow and highlight take the odd steps, times 17. The top three bits are v again.
constexpr int md_widen(int level) { return level * 34; }

// The frame's level of an 8-bit value, or -1 where mednafen would not have made the value.
int md_level(std::uint8_t value) {
    const int level = value >> 5;
    return md_widen(level) == value ? level : -1;
}

struct md_levels {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const md_levels&, const md_levels&) = default;
};

md_levels levels_of(color6 c) {
    return {cut_level(c.red, 3), cut_level(c.green, 3), cut_level(c.blue, 3)};
}

// Builds the ROM around the encoded data; the reason when it cannot.
std::string build_rom(const fs::path& dir, const test::tile_scene& scene, const md_variant& v) {
    std::vector<tile_indices> tiles = scene.tiles;
    tile_indices fill{};
    fill.fill(fill_slot);
    tiles.push_back(fill);
    const map_cell fill_cell{first_tile + static_cast<std::uint32_t>(scene.tiles.size()),
                             fill_palette};
    const std::vector<std::uint8_t> fill_entry = encode_md_map({&fill_cell, 1}, false);
    fs::create_directories(dir);
    test::write_file(dir / "tiles.bin", encode_md_tiles(tiles));
    test::write_file(dir / "map.bin", encode_md_map(scene.cells, v.high_priority_on_b));
    test::write_file(dir / "palettes.bin", encode_md_palettes(scene.palettes));
    const std::string defs =
        " --defsym FIRST_TILE=" + std::to_string(first_tile) +
        " --defsym MAP_WIDTH=" + std::to_string(scene.width) +
        " --defsym MAP_HEIGHT=" + std::to_string(scene.height) +
        " --defsym BACKDROP=" + hex(backdrop_palette << 4 | backdrop_slot) + " --defsym FILL_A=" +
        (v.high_priority_on_b ? hex(static_cast<std::uint32_t>(fill_entry[0] << 8 | fill_entry[1]))
                              : "0");
    const std::string d = dir.string();
    const std::string command = "m68k-linux-gnu-as -mcpu=68000 -I " + d + defs + " -o " + d +
                                "/show.o " VARDEL_CONSOLES_DIR "/md/show_tiles.s && "
                                "m68k-linux-gnu-ld -e 0 -Ttext=0 --oformat binary -o " +
                                d + "/show.md " + d + "/show.o > " + d + "/build.log 2>&1";
    if (std::system(command.c_str()) != 0) return "cannot build the ROM: " + command;
    return "";
}

// What the console shows at each screen pixel, at its levels.
std::vector<md_levels> expected_screen(const test::tile_scene& scene, const md_variant& v) {
    const color6 below = v.high_priority_on_b ? scene.palettes[fill_palette][fill_slot]
                                              : scene.palettes[backdrop_palette][backdrop_slot];
    std::vector<md_levels> screen;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            color6 c = below;
            if (x < scene.width * 8 && y < scene.height * 8) {
                const test::shown_slot s = test::slot_at(scene, x, y, first_tile);
                if (s.slot != 0)
                    c = scene.palettes[static_cast<std::size_t>(s.palette)]
                                      [static_cast<std::size_t>(s.slot)];
            }
            screen.push_back(levels_of(c));
        }
    return screen;
}

// The screen pixels that differ from the expected ones: a pixel's whole block of the recording
// must hold one value that mednafen makes from a 3-bit level, and those levels must be expected.
int count_differences(const test::picture& frame, const std::vector<md_levels>& expected) {
    const int sx = frame.width / screen_width, sy = frame.height / screen_height;
    int differing = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const test::rgb8 first = frame.at(x * sx, y * sy);
            bool same = true;
            for (int by = 0; by < sy; ++by)
                for (int bx = 0; bx < sx; ++bx) same &= frame.at(x * sx + bx, y * sy + by) == first;
            const md_levels shown{md_level(first.red), md_level(first.green), md_level(first.blue)};
            if (!same || !(shown == expected[static_cast<std::size_t>(y * screen_width + x)]))
                ++differing;
        }
    return differing;
}

TEST(md_rom, shows_the_encoded_tiles_name_table_and_palettes) {
    const fs::path mednafen = test::find_mednafen();
    if (mednafen.empty()) GTEST_SKIP() << "no mednafen: the Mega Drive emulator";
    if (!command_exists("m68k-linux-gnu-as") || !command_exists("m68k-linux-gnu-ld"))
        GTEST_SKIP() << "no m68k-linux-gnu-as: the 68000 assembler (binutils-m68k-linux-gnu)";

    // 20 x 12 cells of 12 tiles, 4 palettes of 16 colors.
    const test::tile_scene scene =
        test::make_scene({20, 12, 12, md_map_palettes, md_palette_colors, 3, first_tile});
    const fs::path work = fs::path(VARDEL_CONSOLES_WORK_DIR) / "md";
    fs::remove_all(work);
    for (const md_variant& v : variants) {
        SCOPED_TRACE(v.name);
        const fs::path dir = work / v.name;
        const std::string failure = build_rom(dir, scene, v);
        ASSERT_EQ(failure, "");
        std::string error;
        // The program shows the picture after about 5 frames of loading.
        const test::picture frame =
            test::record_last_frame(mednafen, dir / "show.md", dir, 30, error);
        ASSERT_FALSE(frame.pixels.empty()) << error;
        ASSERT_TRUE(frame.width % screen_width == 0 && frame.height % screen_height == 0)
            << frame.width << "x" << frame.height;
        const int differing = count_differences(frame, expected_screen(scene, v));
        if (differing != 0) test::write_file(dir / "frame.bmp", test::encode_bmp24(frame));
        EXPECT_EQ(differing, 0) << "the frame is in " << (dir / "frame.bmp");
    }
}

// The pixels of the screen's top-left that differ from a preview's at 3-bit levels, each of
// the recording's blocks one value that mednafen makes.
int count_preview_differences(const test::picture& frame, const test::shown_levels& expected) {
    const int sx = frame.width / screen_width, sy = frame.height / screen_height;
    int differing = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const test::rgb8 first = frame.at(x * sx, y * sy);
            bool same = true;
            for (int by = 0; by < sy; ++by)
                for (int bx = 0; bx < sx; ++bx) same &= frame.at(x * sx + bx, y * sy + by) == first;
            const auto& want = expected.pixels[static_cast<std::size_t>(y * expected.width + x)];
            const md_levels shown{md_level(first.red), md_level(first.green), md_level(first.blue)};
            if (!same || !(shown == md_levels{want[0], want[1], want[2]})) ++differing;
        }
    return differing;
}

// vardel's own conversions of the bundled pictures, the backdrop the first palette's slot 0 as
// its outputs load it and tiles from 1, so that tile 0 stays blank for plane B, which shows
// through slot 0 of plane A: the screen shows what the preview shows.
TEST(md_rom, shows_vardels_conversions_as_their_previews) {
    const fs::path mednafen = test::find_mednafen();
    if (mednafen.empty()) GTEST_SKIP() << "no mednafen: the Mega Drive emulator";
    if (!command_exists("m68k-linux-gnu-as") || !command_exists("m68k-linux-gnu-ld"))
        GTEST_SKIP() << "no m68k-linux-gnu-as: the 68000 assembler (binutils-m68k-linux-gnu)";
    const struct {
        const char* name;
        const char* picture;
        const char* options;
    } runs[] = {
        {"screen24_r_4x16", "screen24.bmp", "-r --target=md --first-tile=1 4 0"},
        {"screen24_r_4x16_slot_0", "screen24.bmp", "-r --target=md --first-tile=1 4 16"},
        {"pixelart8_d_4x16", "pixelart8.bmp", "-d --target=md --first-tile=1 --refine 4 0"},
    };
    const fs::path work = fs::path(VARDEL_CONSOLES_WORK_DIR) / "md_converted";
    fs::remove_all(work);
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const fs::path dir = work / r.name;
        fs::create_directories(dir);
        ASSERT_EQ(
            test::convert_picture(r.options, fs::path(VARDEL_IMAGES_DIR) / r.picture, dir / "out"),
            "");
        fs::copy_file(dir / "out.gfx", dir / "tiles.bin");
        fs::copy_file(dir / "out.map", dir / "map.bin");
        fs::copy_file(dir / "out.pal", dir / "palettes.bin");
        const test::shown_levels expected = test::read_preview(dir / "out", 3);
        ASSERT_EQ(expected.width, 240);
        const std::string d = dir.string();
        const std::string command =
            "m68k-linux-gnu-as -mcpu=68000 -I " + d +
            " --defsym FIRST_TILE=1 --defsym MAP_WIDTH=" + std::to_string(expected.width / 8) +
            " --defsym MAP_HEIGHT=" + std::to_string(expected.height / 8) +
            " --defsym BACKDROP=0 --defsym FILL_A=0 -o " + d +
            "/show.o " VARDEL_CONSOLES_DIR "/md/show_tiles.s && m68k-linux-gnu-ld -e 0 -Ttext=0 "
            "--oformat binary -o " +
            d + "/show.md " + d + "/show.o > " + d + "/build.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string error;
        const test::picture frame =
            test::record_last_frame(mednafen, dir / "show.md", dir, 30, error);
        ASSERT_FALSE(frame.pixels.empty()) << error;
        const int differing = count_preview_differences(frame, expected);
        if (differing != 0) test::write_file(dir / "frame.bmp", test::encode_bmp24(frame));
        EXPECT_EQ(differing, 0) << "the frame is in " << (dir / "frame.bmp");
    }
}

} // namespace
} // namespace vardel
