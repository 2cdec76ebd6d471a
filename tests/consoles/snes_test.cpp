// The Super Nintendo program (examples/snes) shows vardel's encoded screen exactly on bsnes-mercury
// (accuracy): 4-bit tiles with 8 palettes of 16 colors, 2-bit tiles with 8 of 4, 8-bit tiles with
// 256 colors; flips, and tile numbers past 255.
#include "consoles/console_scene.h"
#include "consoles/converted_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <libretro.h>

namespace vardel::test {
namespace {

namespace fs = std::filesystem;

constexpr int screen_width = 32, screen_height = 28; // 256 x 224 pixels

// Fills in the header's checksum (the sum of every byte) and its complement, at $FFDC-$FFDF of
// the LoROM image.
void sign_rom(std::vector<std::uint8_t>& rom) {
    unsigned sum = 0;
    for (const std::uint8_t byte : rom) sum += byte;
    sum &= 0xFFFF;
    const std::size_t at = 0x7FDC;
    rom[at] = static_cast<std::uint8_t>(~sum & 0xFF);
    rom[at + 1] = static_cast<std::uint8_t>(~sum >> 8 & 0xFF);
    rom[at + 2] = static_cast<std::uint8_t>(sum & 0xFF);
    rom[at + 3] = static_cast<std::uint8_t>(sum >> 8);
}

struct snes_layout {
    int bits_per_pixel;
    scene_shape shape;
};

// 300 tiles: tile numbers reach past 255, into the high byte of the map entry.
const snes_layout layouts[] = {
    {4, {screen_width, screen_height, 300, 8, 16, 5, true}},
    {2, {screen_width, screen_height, 300, 8, 4, 5, true}},
    {8, {screen_width, screen_height, 300, 1, 256, 5, true}},
};

TEST(snes_program, shows_every_palette_layout_exactly) {
    if (!fs::exists(VARDEL_SNES_CORE))
        GTEST_SKIP() << "no libretro-bsnes-mercury-accuracy: " VARDEL_SNES_CORE;
    if (!have_program("ca65") || !have_program("ld65"))
        GTEST_SKIP() << "no cc65: the SNES program is not built";
    for (const snes_layout& layout : layouts) {
        const std::string name = "snes_" + std::to_string(layout.bits_per_pixel) + "bpp";
        SCOPED_TRACE(name);
        const tile_scene scene = make_scene(layout.shape);
        const fs::path work = fs::path(VARDEL_CONSOLE_WORK_DIR) / name;
        fs::create_directories(work);
        write_bytes(work / "tiles.bin", encode_snes_tiles(scene.tiles, layout.bits_per_pixel));
        write_bytes(work / "map.bin", encode_snes_map(scene.cells));
        write_bytes(work / "palettes.bin", encode_snes_palettes(scene.palettes));
        const fs::path rom_path = work / "show_tiles.sfc";
        std::string output;
        ASSERT_EQ(run_command("ca65 --cpu 65816 -D BPP=" + std::to_string(layout.bits_per_pixel) +
                                  " -D MAP_WIDTH=" + std::to_string(screen_width) +
                                  " -D MAP_HEIGHT=" + std::to_string(screen_height) +
                                  " --bin-include-dir " + work.string() +
                                  " " VARDEL_EXAMPLES_DIR "/snes/show_tiles.s -o " +
                                  (work / "show_tiles.o").string() +
                                  " && ld65 -C " VARDEL_EXAMPLES_DIR "/snes/lorom.cfg " +
                                  (work / "show_tiles.o").string() + " -o " + rom_path.string(),
                              output),
                  0)
            << output;
        std::vector<std::uint8_t> rom = read_bytes(rom_path);
        ASSERT_EQ(rom.size(), 32u * 1024);
        sign_rom(rom);
        write_bytes(rom_path, rom);

        std::string error;
        core_handle core =
            start_core(VARDEL_SNES_CORE, rom_path.string(), {{}, work.string()}, error);
        ASSERT_TRUE(core) << error;
        run_frames(*core, 4);
        // bsnes draws each pixel twice across, in a 512-pixel-wide frame.
        const core_frame& frame = read_frame(*core);
        const int x_scale = frame.width / (screen_width * 8);
        std::string report;
        EXPECT_EQ(count_differences(frame, {0, 0, x_scale},
                                    expect_picture(scene, slot_zero_rule::first_palette),
                                    screen_width * 8, screen_height * 8, 5, report),
                  0)
            << report;
        if (layout.bits_per_pixel != 4) continue;
        // The core's memories, read as a test would read them: the tiles where the program put
        // them (video memory word $1000), and work RAM through the core's memory map ($7E0000).
        const std::vector<std::uint8_t> tiles = read_bytes(work / "tiles.bin");
        const std::vector<std::uint8_t> video = read_memory(*core, RETRO_MEMORY_VIDEO_RAM);
        ASSERT_GE(video.size(), 0x2000 + tiles.size());
        EXPECT_TRUE(std::equal(tiles.begin(), tiles.end(), video.begin() + 0x2000));
        const std::vector<std::uint8_t> work_ram = read_memory(*core, RETRO_MEMORY_SYSTEM_RAM);
        std::vector<std::uint8_t> mapped;
        ASSERT_TRUE(read_mapped_memory(*core, 0x7E0000, 256, mapped));
        ASSERT_GE(work_ram.size(), 256u);
        EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), work_ram.begin()));
    }
}

// Builds the program around the files in `work` (tiles.bin, map.bin, palettes.bin) and runs it;
// the frame, or nothing with the reason in `failure`.
std::string build_snes_rom(const fs::path& work, int bits_per_pixel, int map_width, int map_height,
                           fs::path& rom_path) {
    rom_path = work / "show_tiles.sfc";
    std::string output;
    if (run_command("ca65 --cpu 65816 -D BPP=" + std::to_string(bits_per_pixel) +
                        " -D MAP_WIDTH=" + std::to_string(map_width) +
                        " -D MAP_HEIGHT=" + std::to_string(map_height) + " --bin-include-dir " +
                        work.string() + " " VARDEL_EXAMPLES_DIR "/snes/show_tiles.s -o " +
                        (work / "show_tiles.o").string() +
                        " && ld65 -C " VARDEL_EXAMPLES_DIR "/snes/lorom.cfg " +
                        (work / "show_tiles.o").string() + " -o " + rom_path.string(),
                    output) != 0)
        return output;
    std::vector<std::uint8_t> rom = read_bytes(rom_path);
    if (rom.size() != 32u * 1024) return "the ROM is not 32 KiB";
    sign_rom(rom);
    write_bytes(rom_path, rom);
    return {};
}

// vardel's own conversions of the bundled pictures, one for each palette layout of the SNES's,
// the first with repeated and mirrored tiles stored once: the screen shows what the preview
// shows, at 5-bit levels.
TEST(snes_program, shows_vardels_conversions_as_their_previews) {
    if (!fs::exists(VARDEL_SNES_CORE))
        GTEST_SKIP() << "no libretro-bsnes-mercury-accuracy: " VARDEL_SNES_CORE;
    if (!have_program("ca65") || !have_program("ld65"))
        GTEST_SKIP() << "no cc65: the SNES program is not built";
    const struct {
        const char* name;
        const char* picture;
        const char* options;
        int bits_per_pixel;
    } runs[] = {
        {"snes_screen24_d_8x16", "screen24.bmp", "-d --target=snes 8 0", 4},
        {"snes_screen24_r_8x4", "screen24.bmp", "-r --target=snes 8 4", 2},
        {"snes_pixelart8_d_1x256", "pixelart8.bmp", "-d --target=snes --refine 1 256", 8},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const fs::path work = fs::path(VARDEL_CONSOLE_WORK_DIR) / r.name;
        fs::create_directories(work);
        ASSERT_EQ(convert_picture(r.options, fs::path(VARDEL_IMAGES_DIR) / r.picture, work / "out"),
                  "");
        fs::copy_file(work / "out.gfx", work / "tiles.bin", fs::copy_options::overwrite_existing);
        fs::copy_file(work / "out.map", work / "map.bin", fs::copy_options::overwrite_existing);
        fs::copy_file(work / "out.pal", work / "palettes.bin",
                      fs::copy_options::overwrite_existing);
        const shown_levels expected = read_preview(work / "out", 5);
        ASSERT_EQ(expected.width, 240);
        fs::path rom_path;
        ASSERT_EQ(build_snes_rom(work, r.bits_per_pixel, expected.width / 8, expected.height / 8,
                                 rom_path),
                  "");
        std::string error;
        core_handle core =
            start_core(VARDEL_SNES_CORE, rom_path.string(), {{}, work.string()}, error);
        ASSERT_TRUE(core) << error;
        run_frames(*core, 4);
        const core_frame& frame = read_frame(*core);
        std::string report;
        EXPECT_EQ(count_differences(frame, {0, 0, frame.width / (screen_width * 8)},
                                    expected.pixels, expected.width, expected.height, 5, report),
                  0)
            << report;
    }
}

} // namespace
} // namespace vardel::test
