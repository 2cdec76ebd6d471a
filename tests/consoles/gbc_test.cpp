// The Game Boy Color program (examples/gbc) shows vardel's encoded screen exactly on Gambatte: 8
// palettes of 4 colors with slot 0 drawn from each cell's own palette, flips, and 300 tiles, the
// ones past 255 from video memory bank 1.
#include "consoles/console_scene.h"
#include "consoles/converted_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vardel::test {
namespace {

namespace fs = std::filesystem;

constexpr int screen_width = 20, screen_height = 18; // 160 x 144 pixels
constexpr std::size_t bank_bytes = 256 * 16;         // tiles 0-255 in bank 0

TEST(gbc_program, shows_8_palettes_of_4_and_both_tile_banks_exactly) {
    if (!fs::exists(VARDEL_GAMBATTE_CORE))
        GTEST_SKIP() << "no libretro-gambatte: " VARDEL_GAMBATTE_CORE;
    for (const char* program : {"sdasgb", "sdldgb", "makebin"})
        if (!have_program(program)) GTEST_SKIP() << "no sdcc: " << program << " builds the program";
    const tile_scene scene = make_scene({screen_width, screen_height, 300, 8, 4, 5, true});
    const fs::path work = fs::path(VARDEL_CONSOLE_WORK_DIR) / "gbc";
    fs::create_directories(work);
    const std::vector<std::uint8_t> tiles = encode_gbc_tiles(scene.tiles);
    const auto split =
        tiles.begin() + static_cast<std::ptrdiff_t>(std::min(tiles.size(), bank_bytes));
    write_bytes(work / "tiles.bin", {tiles.begin(), split});
    write_bytes(work / "tiles_bank1.bin", {split, tiles.end()});
    write_bytes(work / "map.bin", encode_gbc_map(scene.cells));
    write_bytes(work / "attributes.bin", encode_gbc_attributes(scene.cells));
    write_bytes(work / "palettes.bin", encode_gbc_palettes(scene.palettes));
    const std::string object = (work / "show_tiles.rel").string();
    const std::string hex = (work / "show_tiles.ihx").string();
    const fs::path rom_path = work / "show_tiles.gbc";
    std::string output;
    ASSERT_EQ(run_command("cd " + work.string() + " && sdasgb -o " + object +
                              " " VARDEL_EXAMPLES_DIR "/gbc/show_tiles.s && sdldgb -i " + hex +
                              " " + object + " && makebin -Z -yc -yn VARDEL " + hex + " " +
                              rom_path.string(),
                          output),
              0)
        << output;
    // The header as the boot ROM checks it: the logo (its first bytes), the Color flag and the
    // header's checksum.
    const std::vector<std::uint8_t> rom = read_bytes(rom_path);
    ASSERT_EQ(rom.size(), 32u * 1024);
    EXPECT_EQ(rom[0x104], 0xCE);
    EXPECT_EQ(rom[0x105], 0xED);
    EXPECT_EQ(rom[0x143], 0x80);
    std::uint8_t check = 0;
    for (std::size_t i = 0x134; i < 0x14D; ++i)
        check = static_cast<std::uint8_t>(check - rom[i] - 1);
    EXPECT_EQ(rom[0x14D], check);

    std::string error;
    // Gambatte's color correction, on by default, mixes the levels as a GBC's screen does.
    const core_settings settings{{{"gambatte_gbc_color_correction", "disabled"}}, work.string()};
    core_handle core = start_core(VARDEL_GAMBATTE_CORE, rom_path.string(), settings, error);
    ASSERT_TRUE(core) << error;
    run_frames(*core, 10);
    std::string report;
    EXPECT_EQ(count_differences(read_frame(*core), {},
                                expect_picture(scene, slot_zero_rule::own_palette),
                                screen_width * 8, screen_height * 8, 5, report),
              0)
        << report;
}

// Builds the program around the files in `work`; the reason when it cannot.
std::string build_gbc_rom(const fs::path& work, const fs::path& rom_path) {
    const std::string object = (work / "show_tiles.rel").string();
    const std::string hex = (work / "show_tiles.ihx").string();
    std::string output;
    if (run_command("cd " + work.string() + " && sdasgb -o " + object +
                        " " VARDEL_EXAMPLES_DIR "/gbc/show_tiles.s && sdldgb -i " + hex + " " +
                        object + " && makebin -Z -yc -yn VARDEL " + hex + " " + rom_path.string(),
                    output) != 0)
        return output;
    return {};
}

// gb-studio #705's case and two more: a true-color 160 x 144 PNG (the middle of a bundled
// picture) becomes 8 palettes of 4 colors, tiles, a tile map and an attribute map in one run of
// vardel, and the Game Boy Color shows it as the preview does; with tiles stored once (flips in
// the attributes) and with palettes of 3 colors, which the palette memory takes 4 apart.
TEST(gbc_program, shows_a_true_color_png_in_8_palettes_of_4_as_its_preview) {
    if (!fs::exists(VARDEL_GAMBATTE_CORE))
        GTEST_SKIP() << "no libretro-gambatte: " VARDEL_GAMBATTE_CORE;
    for (const char* program : {"sdasgb", "sdldgb", "makebin"})
        if (!have_program(program)) GTEST_SKIP() << "no sdcc: " << program << " builds the program";
    const struct {
        const char* name;
        const char* picture;
        const char* options;
    } runs[] = {
        {"gbc_screen24_r_8x4", "screen24.bmp", "-r --target=gbc 8 4"},
        {"gbc_pixelart8_d_8x4", "pixelart8.bmp", "-d --target=gbc --refine 8 4"},
        {"gbc_screen24_r_6x3", "screen24.bmp", "-r --target=gbc --dither=ordered 6 3"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const fs::path work = fs::path(VARDEL_CONSOLE_WORK_DIR) / r.name;
        fs::create_directories(work);
        const fs::path png = work / "picture.png";
        write_png_part(fs::path(VARDEL_IMAGES_DIR) / r.picture, screen_width * 8, screen_height * 8,
                       png);
        ASSERT_EQ(convert_picture(r.options, png, work / "out"), "");
        const std::vector<std::uint8_t> tiles = read_bytes(work / "out.gfx");
        const auto split =
            tiles.begin() + static_cast<std::ptrdiff_t>(std::min(tiles.size(), bank_bytes));
        write_bytes(work / "tiles.bin", {tiles.begin(), split});
        // A blank tile where bank 1 holds none: the assembler takes no empty file.
        std::vector<std::uint8_t> bank1(split, tiles.end());
        if (bank1.empty()) bank1.resize(16);
        write_bytes(work / "tiles_bank1.bin", bank1);
        write_bytes(work / "map.bin", read_bytes(work / "out.map"));
        write_bytes(work / "attributes.bin", read_bytes(work / "out.atr"));
        write_bytes(work / "palettes.bin", read_bytes(work / "out.pal"));
        const fs::path rom_path = work / "show_tiles.gbc";
        ASSERT_EQ(build_gbc_rom(work, rom_path), "");
        const shown_levels expected = read_preview(work / "out", 5);
        ASSERT_EQ(expected.width, screen_width * 8);
        ASSERT_EQ(expected.height, screen_height * 8);
        std::string error;
        const core_settings settings{{{"gambatte_gbc_color_correction", "disabled"}},
                                     work.string()};
        core_handle core = start_core(VARDEL_GAMBATTE_CORE, rom_path.string(), settings, error);
        ASSERT_TRUE(core) << error;
        run_frames(*core, 10);
        std::string report;
        EXPECT_EQ(count_differences(read_frame(*core), {}, expected.pixels, expected.width,
                                    expected.height, 5, report),
                  0)
            << report;
    }
}

} // namespace
} // namespace vardel::test
