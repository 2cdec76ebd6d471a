// The PC Engine program (examples/pce) shows vardel's encoded screen exactly on Mednafen's PC
// Engine core (pce_fast): 16 palettes of 16 colors, slot 0 of each showing the color table's
// entry 0, and characters numbered from where the program loads them.
#include "consoles/console_scene.h"
#include "consoles/converted_picture.h"

#include <gtest/gtest.h>

namespace vardel::test {
namespace {

namespace fs = std::filesystem;

constexpr int screen_width = 32, screen_height = 28; // 256 x 224 pixels
constexpr std::uint32_t first_character = 0x100;     // the program loads tiles at word $1000

TEST(pce_program, shows_16_palettes_of_16_exactly) {
    if (!fs::exists(VARDEL_PCE_CORE))
        GTEST_SKIP() << "no libretro-beetle-pce-fast: " VARDEL_PCE_CORE;
    if (!have_program("ca65") || !have_program("ld65"))
        GTEST_SKIP() << "no cc65: the PC Engine program is not built";
    // No flips: the PC Engine's backgrounds have none.
    const tile_scene scene = make_scene({screen_width, screen_height, 300, 16, 16, 3, false});
    const fs::path work = fs::path(VARDEL_CONSOLE_WORK_DIR) / "pce";
    fs::create_directories(work);
    write_bytes(work / "tiles.bin", encode_pce_tiles(scene.tiles));
    write_bytes(work / "map.bin", encode_pce_map(scene.cells, first_character));
    write_bytes(work / "palettes.bin", encode_pce_palettes(scene.palettes));
    const fs::path rom_path = work / "show_tiles.pce";
    const std::string object = (work / "show_tiles.o").string();
    std::string output;
    ASSERT_EQ(run_command("ca65 --cpu huc6280 -D MAP_WIDTH=" + std::to_string(screen_width) +
                              " -D MAP_HEIGHT=" + std::to_string(screen_height) +
                              " --bin-include-dir " + work.string() +
                              " " VARDEL_EXAMPLES_DIR "/pce/show_tiles.s -o " + object +
                              " && ld65 -C " VARDEL_EXAMPLES_DIR "/pce/hucard.cfg " + object +
                              " -o " + rom_path.string(),
                          output),
              0)
        << output;

    std::string error;
    core_handle core = start_core(VARDEL_PCE_CORE, rom_path.string(), {{}, work.string()}, error);
    ASSERT_TRUE(core) << error;
    run_frames(*core, 4);
    const std::vector<levels> expected = expect_picture(scene, slot_zero_rule::first_palette);
    // With the program's timings pce_fast's frame (256 x 239) starts with the first line the VDC
    // shows, at the left of the line.
    std::string report;
    EXPECT_EQ(count_differences(read_frame(*core), {}, expected, screen_width * 8,
                                screen_height * 8, 3, report),
              0)
        << report;
}

// vardel's own conversions of the bundled pictures, its characters numbered from 256 (word
// $1000, where the program loads them) as it numbers them unless told otherwise: the screen
// shows what the preview shows, at 3-bit levels, slot 0 of every palette as color 0.
TEST(pce_program, shows_vardels_conversions_as_their_previews) {
    if (!fs::exists(VARDEL_PCE_CORE))
        GTEST_SKIP() << "no libretro-beetle-pce-fast: " VARDEL_PCE_CORE;
    if (!have_program("ca65") || !have_program("ld65"))
        GTEST_SKIP() << "no cc65: the PC Engine program is not built";
    const struct {
        const char* name;
        const char* picture;
        const char* options;
    } runs[] = {
        {"pce_screen24_r_16x16", "screen24.bmp", "-r --target=pce 16 0"},
        {"pce_screen24_r_8x16", "screen24.bmp", "-r --target=pce 8 16"},
        {"pce_pixelart8_d_16x16", "pixelart8.bmp", "-d --target=pce --refine 16 0"},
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
        const shown_levels expected = read_preview(work / "out", 3);
        ASSERT_EQ(expected.width, 240);
        const fs::path rom_path = work / "show_tiles.pce";
        const std::string object = (work / "show_tiles.o").string();
        std::string output;
        ASSERT_EQ(
            run_command("ca65 --cpu huc6280 -D MAP_WIDTH=" + std::to_string(expected.width / 8) +
                            " -D MAP_HEIGHT=" + std::to_string(expected.height / 8) +
                            " --bin-include-dir " + work.string() +
                            " " VARDEL_EXAMPLES_DIR "/pce/show_tiles.s -o " + object +
                            " && ld65 -C " VARDEL_EXAMPLES_DIR "/pce/hucard.cfg " + object +
                            " -o " + rom_path.string(),
                        output),
            0)
            << output;
        std::string error;
        core_handle core =
            start_core(VARDEL_PCE_CORE, rom_path.string(), {{}, work.string()}, error);
        ASSERT_TRUE(core) << error;
        run_frames(*core, 4);
        std::string report;
        EXPECT_EQ(count_differences(read_frame(*core), {}, expected.pixels, expected.width,
                                    expected.height, 3, report),
                  0)
            << report;
    }
}

} // namespace
} // namespace vardel::test
