// The WonderSwan Color program (examples/wsc) shows vardel's encoded screen exactly on Mednafen's
// WonderSwan core: both 4-bit tile formats, 16 palettes of 16 colors, flips, and tiles of both
// banks.
#include "consoles/console_scene.h"
#include "consoles/converted_picture.h"

#include <gtest/gtest.h>

namespace vardel::test {
namespace {

namespace fs = std::filesystem;

constexpr int screen_width = 28, screen_height = 18; // 224 x 144 pixels

// Fills in the footer's checksum: the sum of every byte before it, a little-endian word.
void sign_rom(std::vector<std::uint8_t>& rom) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < rom.size(); ++i) sum += rom[i];
    rom[rom.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    rom[rom.size() - 1] = static_cast<std::uint8_t>(sum >> 8 & 0xFF);
}

// Builds the program around the files in `work` (tiles.bin, map.bin, palettes.bin) for a map of
// `map_width` x `map_height` tiles and checks that the screen shows `expected` at 4-bit levels.
void expect_shown(const fs::path& work, int map_width, int map_height, bool packed,
                  const std::vector<levels>& expected) {
    const fs::path rom_path = work / "show_tiles.wsc";
    std::string output;
    ASSERT_EQ(run_command(
                  "nasm -f bin -i " + work.string() + "/ -DMAP_WIDTH=" + std::to_string(map_width) +
                      " -DMAP_HEIGHT=" + std::to_string(map_height) + (packed ? " -DPACKED" : "") +
                      " " VARDEL_EXAMPLES_DIR "/wsc/show_tiles.asm -o " + rom_path.string(),
                  output),
              0)
        << output;
    std::vector<std::uint8_t> rom = read_bytes(rom_path);
    ASSERT_EQ(rom.size(), 512u * 1024);
    sign_rom(rom);
    write_bytes(rom_path, rom);
    std::string error;
    core_handle core = start_core(VARDEL_WSWAN_CORE, rom_path.string(), {{}, work.string()}, error);
    ASSERT_TRUE(core) << error;
    run_frames(*core, 10);
    std::string report;
    EXPECT_EQ(count_differences(read_frame(*core), {}, expected, screen_width * 8,
                                screen_height * 8, 4, report),
              0)
        << report;
}

TEST(wsc_program, shows_both_tile_formats_exactly) {
    if (!fs::exists(VARDEL_WSWAN_CORE))
        GTEST_SKIP() << "no libretro-beetle-wswan: " VARDEL_WSWAN_CORE;
    if (!have_program("nasm")) GTEST_SKIP() << "no nasm: the WonderSwan program is not built";
    // 600 tiles: the map reaches into the second bank (tiles 512 on).
    const tile_scene scene = make_scene({screen_width, screen_height, 600, 16, 16, 4, true});
    const std::vector<levels> expected = expect_picture(scene, slot_zero_rule::first_palette);
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "planar");
        const fs::path work =
            fs::path(VARDEL_CONSOLE_WORK_DIR) / (packed ? "wsc_packed" : "wsc_planar");
        fs::create_directories(work);
        write_bytes(work / "tiles.bin", encode_wsc_tiles(scene.tiles, packed));
        write_bytes(work / "map.bin", encode_wsc_map(scene.cells));
        write_bytes(work / "palettes.bin", encode_wsc_palettes(scene.palettes));
        expect_shown(work, screen_width, screen_height, packed, expected);
    }
}

// vardel's own conversions of the bundled pictures (30 x 20 tiles, of which the screen shows
// 28 x 18): the screen shows what the preview shows there, at 4-bit levels, slot 0 as the
// background color (the first palette's slot 0).
TEST(wsc_program, shows_vardels_conversions_as_their_previews) {
    if (!fs::exists(VARDEL_WSWAN_CORE))
        GTEST_SKIP() << "no libretro-beetle-wswan: " VARDEL_WSWAN_CORE;
    if (!have_program("nasm")) GTEST_SKIP() << "no nasm: the WonderSwan program is not built";
    const struct {
        const char* name;
        const char* picture;
        const char* options;
    } runs[] = {
        {"wsc_screen24_r_16x16", "screen24.bmp", "-r --target=wsc 16 0"},
        {"wsc_screen24_d_16x8", "screen24.bmp", "-d --target=wsc --refine 16 8"},
        {"wsc_pixelart8_d_12x16", "pixelart8.bmp", "-d --target=wsc --dither=ordered 12 0"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const fs::path work = fs::path(VARDEL_CONSOLE_WORK_DIR) / r.name;
        fs::create_directories(work);
        ASSERT_EQ(convert_picture(r.options, fs::path(VARDEL_IMAGES_DIR) / r.picture, work / "out"),
                  "");
        write_bytes(work / "tiles.bin", read_bytes(work / "out.gfx"));
        write_bytes(work / "map.bin", read_bytes(work / "out.map"));
        write_bytes(work / "palettes.bin", read_bytes(work / "out.pal"));
        const shown_levels expected =
            read_preview(work / "out", 4, screen_width * 8, screen_height * 8);
        ASSERT_EQ(expected.width, screen_width * 8);
        expect_shown(work, 30, 20, false, expected.pixels);
    }
}

} // namespace
} // namespace vardel::test
