// The Nintendo DS's encoded tiles, map and palettes shown by a display program of our own
// (nds/show_tiles.c on the ARM9, an idle ARM7) on desmume's libretro core: every pixel of the
// top screen must be the expected picture's at the console's 5-bit levels, in each palette
// layout of a text background.
#include "consoles/converted_picture.h"
#include "consoles/tile_scene.h"
#include "support/fixtures.h"
#include "target/target.h"
#if VARDEL_HAVE_LIBRETRO
#include "consoles/libretro_runner.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vardel {
namespace {

namespace fs = std::filesystem;

#if VARDEL_HAVE_LIBRETRO
constexpr int screen_width = 256, screen_height = 192;

struct nds_variant {
    std::string name;
    int bits_per_pixel = 4;
    int palette_count = 16;
    bool extended = false; // the 16 extended palettes of 256 colors in VRAM bank E
};

const nds_variant variants[] = {
    {"4bpp_16_palettes_of_16", 4, 16, false},
    {"8bpp_1_palette_of_256", 8, 1, false},
    {"8bpp_16_extended_palettes_of_256", 8, 16, true},
};

// Tiles from number 601 on, so that bit 9 of the tile field is set; tile 0 stays blank for the
// cells outside the map.
constexpr std::uint32_t first_tile = 601;
// With extended palettes the standard palette's color 0 still shows where no layer does.
constexpr color6 extended_backdrop{13, 42, 55};

bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// CRC-16 with the polynomial 0xA001 (reflected) from 0xFFFF: the header's checksum.
std::uint16_t crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> 8 * i);
}

// A cartridge image as the DS's loader reads it: the 512-byte header, the ARM9 binary from
// 0x4000 for main RAM at 0x02000000, the ARM7's 4 KB-aligned after it for its own RAM at
// 0x037F8000. The Nintendo logo is left out: desmume boots the binaries directly.
std::vector<std::uint8_t> pack_cartridge(const std::vector<std::uint8_t>& arm9,
                                         const std::vector<std::uint8_t>& arm7) {
    constexpr std::uint32_t arm9_at = 0x4000, arm9_ram = 0x02000000, arm7_ram = 0x037F8000;
    const std::uint32_t arm7_at =
        (arm9_at + static_cast<std::uint32_t>(arm9.size()) + 0xFFF) & ~0xFFFu;
    const std::uint32_t total = arm7_at + static_cast<std::uint32_t>(arm7.size());
    std::vector<std::uint8_t> rom(total);
    const std::string title = "VARDEL TILES####00"; // title (12), game code (4), maker (2)
    std::copy(title.begin(), title.end(), rom.begin());
    put32(rom, 0x20, arm9_at);
    put32(rom, 0x24, arm9_ram); // entry
    put32(rom, 0x28, arm9_ram); // where it is copied
    put32(rom, 0x2C, static_cast<std::uint32_t>(arm9.size()));
    put32(rom, 0x30, arm7_at);
    put32(rom, 0x34, arm7_ram);
    put32(rom, 0x38, arm7_ram);
    put32(rom, 0x3C, static_cast<std::uint32_t>(arm7.size()));
    put32(rom, 0x80, total);  // the bytes used
    put32(rom, 0x84, 0x4000); // the header's size
    const std::uint16_t crc = crc16(rom.data(), 0x15E);
    rom[0x15E] = static_cast<std::uint8_t>(crc);
    rom[0x15F] = static_cast<std::uint8_t>(crc >> 8);
    std::copy(arm9.begin(), arm9.end(), rom.begin() + arm9_at);
    std::copy(arm7.begin(), arm7.end(), rom.begin() + arm7_at);
    return rom;
}

// Builds the cartridge around the data files in `dir` (tiles.bin, map.bin, palettes.bin and
// extended.bin); the reason when it cannot.
std::string build_program(const fs::path& dir, std::uint32_t first, int map_width, int map_height,
                          const nds_variant& v) {
    const std::string d = dir.string(), source = VARDEL_CONSOLES_DIR "/nds/";
    const std::string command =
        "cd " + d + " && arm-none-eabi-gcc -mcpu=arm946e-s -marm -O2 -ffreestanding -nostdlib" +
        " -DFIRST_TILE=" + std::to_string(first) + " -DMAP_WIDTH=" + std::to_string(map_width) +
        " -DMAP_HEIGHT=" + std::to_string(map_height) +
        " -DBITS_PER_PIXEL=" + std::to_string(v.bits_per_pixel) +
        " -DEXTENDED=" + (v.extended ? "1" : "0") + " -T " + source + "arm9.ld -o arm9.elf " +
        source + "start.s " + source +
        "show_tiles.c && arm-none-eabi-objcopy -O binary arm9.elf arm9.bin" +
        " && arm-none-eabi-gcc -mcpu=arm7tdmi -marm -nostdlib -Ttext=0x037F8000 -o arm7.elf " +
        source + "arm7.s && arm-none-eabi-objcopy -O binary arm7.elf arm7.bin > build.log 2>&1";
    if (std::system(command.c_str()) != 0) return "cannot build the program: " + command;
    test::write_file(dir / "show.nds", pack_cartridge(test::read_file(dir / "arm9.bin"),
                                                      test::read_file(dir / "arm7.bin")));
    return "";
}

// Builds the cartridge around the encoded scene; the reason when it cannot.
std::string build_rom(const fs::path& dir, const test::tile_scene& scene, const nds_variant& v) {
    fs::create_directories(dir);
    test::write_file(dir / "tiles.bin", encode_nds_tiles(scene.tiles, v.bits_per_pixel));
    test::write_file(dir / "map.bin", encode_nds_map(scene.cells));
    const std::vector<palette> backdrop = {{extended_backdrop}};
    test::write_file(dir / "palettes.bin",
                     encode_nds_palettes(v.extended ? backdrop : scene.palettes, v.bits_per_pixel));
    test::write_file(dir / "extended.bin", v.extended ? encode_nds_palettes(scene.palettes, 8)
                                                      : std::vector<std::uint8_t>{});
    return build_program(dir, first_tile, scene.width, scene.height, v);
}

// The top screen from the desmume core for the cartridge in `dir`; the reason in `error`
// when there is none.
test::core_frame run_cartridge(const std::string& core, const fs::path& dir, std::string& error) {
    test::core_settings settings;
    settings.options = {{"desmume_screens_layout", "top only"},
                        {"desmume_pointer_mouse", "disable"}};
    settings.system_directory = dir.string();
    test::core_handle running =
        test::start_core(core, (dir / "show.nds").string(), settings, error);
    if (!running) return {};
    // The program shows the picture in its first frame; a few more let the boot settle.
    test::run_frames(*running, 10);
    return test::read_frame(*running);
}

struct nds_levels {
    int red = 0, green = 0, blue = 0;
    friend bool operator==(const nds_levels&, const nds_levels&) = default;
};

// What the top screen shows, at 5-bit levels.
std::vector<nds_levels> expected_screen(const test::tile_scene& scene, const nds_variant& v) {
    const color6 backdrop = v.extended ? extended_backdrop : scene.palettes[0][0];
    std::vector<nds_levels> screen;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            color6 c = backdrop;
            if (x < scene.width * 8 && y < scene.height * 8) {
                const test::shown_slot s = test::slot_at(scene, x, y, first_tile);
                if (s.slot != 0)
                    c = scene.palettes[static_cast<std::size_t>(s.palette)]
                                      [static_cast<std::size_t>(s.slot)];
            }
            screen.push_back({cut_level(c.red, 5), cut_level(c.green, 5), cut_level(c.blue, 5)});
        }
    return screen;
}

#endif

TEST(nds_rom, shows_the_encoded_tiles_map_and_palettes) {
#if !VARDEL_HAVE_LIBRETRO
    GTEST_SKIP() << "no retroarch-dev: libretro.h, for the libretro runner";
#else
    const std::string core = std::string(test::debian_core_directory) + "/desmume_libretro.so";
    if (!fs::exists(core)) GTEST_SKIP() << "no libretro-desmume: " << core;
    if (!command_exists("arm-none-eabi-gcc") || !command_exists("arm-none-eabi-objcopy"))
        GTEST_SKIP() << "no arm-none-eabi-gcc: the ARM compiler (gcc-arm-none-eabi)";

    const fs::path work = fs::path(VARDEL_CONSOLES_WORK_DIR) / "nds";
    fs::remove_all(work);
    for (const nds_variant& v : variants) {
        SCOPED_TRACE(v.name);
        const int slots = v.bits_per_pixel == 4 ? 16 : 256;
        // 24 x 16 cells of 24 tiles.
        const test::tile_scene scene =
            test::make_scene({24, 16, 24, v.palette_count, slots, 5, first_tile});
        const fs::path dir = work / v.name;
        ASSERT_EQ(build_rom(dir, scene, v), "");
        std::string error;
        test::core_settings settings;
        settings.options = {{"desmume_screens_layout", "top only"},
                            {"desmume_pointer_mouse", "disable"}};
        settings.system_directory = dir.string();
        test::core_handle running =
            test::start_core(core, (dir / "show.nds").string(), settings, error);
        ASSERT_TRUE(running) << error;
        // The program shows the picture in its first frame; a few more let the boot settle.
        test::run_frames(*running, 10);
        const test::core_frame& frame = test::read_frame(*running);
        ASSERT_EQ(frame.width, screen_width) << test::read_warnings(*running);
        ASSERT_EQ(frame.height, screen_height);
        // The frame's 8-bit levels hold the console's 5-bit ones in their top bits.
        const std::vector<nds_levels> expected = expected_screen(scene, v);
        int differing = 0;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const std::uint8_t* p = frame.at(x, y);
                const nds_levels shown{p[0] >> 3, p[1] >> 3, p[2] >> 3};
                if (!(shown == expected[static_cast<std::size_t>(y * screen_width + x)]))
                    ++differing;
            }
        if (differing != 0)
            test::write_file(dir / "frame.bmp", test::encode_bmp24(test::make_picture(
                                                    screen_width, screen_height, [&](int x, int y) {
                                                        const std::uint8_t* p = frame.at(x, y);
                                                        return test::rgb8{p[2], p[1], p[0]};
                                                    })));
        EXPECT_EQ(differing, 0) << "the frame is in " << (dir / "frame.bmp");
    }
#endif
}

// vardel's own conversions of the bundled pictures: 16 palettes of 16, one of 256, and, with
// tiles stored once, 16 extended palettes of 256 (the standard palette's color 0, the backdrop,
// the first palette's slot 0 as vardel's rule has it). The screen shows what the preview shows.
TEST(nds_rom, shows_vardels_conversions_as_their_previews) {
#if !VARDEL_HAVE_LIBRETRO
    GTEST_SKIP() << "no retroarch-dev: libretro.h, for the libretro runner";
#else
    const std::string core = std::string(test::debian_core_directory) + "/desmume_libretro.so";
    if (!fs::exists(core)) GTEST_SKIP() << "no libretro-desmume: " << core;
    if (!command_exists("arm-none-eabi-gcc") || !command_exists("arm-none-eabi-objcopy"))
        GTEST_SKIP() << "no arm-none-eabi-gcc: the ARM compiler (gcc-arm-none-eabi)";
    const struct {
        const char* name;
        const char* picture;
        const char* options;
        nds_variant variant;
    } runs[] = {
        {"screen24_r_16x16", "screen24.bmp", "-r --target=nds 16 0", {"", 4, 16, false}},
        {"screen24_r_1x256", "screen24.bmp", "-r --target=nds 1 256", {"", 8, 1, false}},
        {"pixelart8_d_16x256",
         "pixelart8.bmp",
         "-d --target=nds --refine 16 256",
         {"", 8, 16, true}},
    };
    const fs::path work = fs::path(VARDEL_CONSOLES_WORK_DIR) / "nds_converted";
    fs::remove_all(work);
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        const fs::path dir = work / r.name;
        fs::create_directories(dir);
        ASSERT_EQ(
            test::convert_picture(r.options, fs::path(VARDEL_IMAGES_DIR) / r.picture, dir / "out"),
            "");
        const std::vector<std::uint8_t> pal = test::read_file(dir / "out.pal");
        test::write_file(dir / "tiles.bin", test::read_file(dir / "out.gfx"));
        test::write_file(dir / "map.bin", test::read_file(dir / "out.map"));
        test::write_file(
            dir / "palettes.bin",
            r.variant.extended ? std::vector<std::uint8_t>(pal.begin(), pal.begin() + 2) : pal);
        test::write_file(dir / "extended.bin",
                         r.variant.extended ? pal : std::vector<std::uint8_t>{});
        const test::shown_levels expected = test::read_preview(dir / "out", 5);
        ASSERT_EQ(expected.width, 240);
        ASSERT_EQ(build_program(dir, 0, expected.width / 8, expected.height / 8, r.variant), "");
        std::string error;
        const test::core_frame frame = run_cartridge(core, dir, error);
        ASSERT_EQ(frame.width, screen_width) << error;
        int differing = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) {
                const std::uint8_t* p = frame.at(x, y);
                const auto& want =
                    expected.pixels[static_cast<std::size_t>(y * expected.width + x)];
                differing +=
                    (p[0] >> 3) != want[0] || (p[1] >> 3) != want[1] || (p[2] >> 3) != want[2];
            }
        EXPECT_EQ(differing, 0);
    }
#endif
}

} // namespace
} // namespace vardel
