// The example GBA program (examples/gba) built with vardel's output and run on mGBA: every frame
// must show what vardel's preview of the same conversion shows, pixel for pixel at 5-bit levels.
#include "cli/cli.h"
#include "support/fixtures.h"
#if VARDEL_HAVE_MGBA
#include "gba/run_rom.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

// A place the test scrolls the background to: its top-left pixel on the screen.
struct view {
    int x = 0, y = 0;
};

// A second picture shown in front of the first: converted with `output` and `conversion` as
// the first one is, its tiles numbered after the first picture's by the Makefile.
struct rom_layer {
    std::string picture; // empty: no second layer
    std::string output;
    std::string conversion;
};

// One ROM: a picture converted by the example's Makefile with `output` (-r or -d and the
// encodings) and `conversion` (what the preview takes too: pal_cnt pal_size and the options
// that change the conversion), shown at each of `views`, and maybe a layer in front of it.
struct rom_variant {
    std::string name;
    std::string picture; // in tests/images, or made here (see make_pictures)
    std::string output;
    std::string conversion;
    std::string format = "c";
    std::vector<view> views = {{0, 0}};
    rom_layer layer = {};
};

// To add a variant, add a row: the Makefile builds it, the test compares each view.
const std::vector<rom_variant> variants = {
    {"rows_16_0", "screen24.bmp", "-r", "16 0"},
    {"rows_16_0_lz77", "screen24.bmp", "-r --compress=lz77", "16 0"},
    {"rows_deduplicated", "pixelart8.bmp", "-d", "16 0", "asm"},
    {"rows_1_256", "screen24.bmp", "-r", "1 256"},
    {"rows_4_16", "screen24.bmp", "-r", "4 16"},
    {"rows_4_8", "screen8.bmp", "-r", "4 8", "asm"},
    {"rows_odd_size", "odd_size.bmp", "-d", "16 0", "c", {{0, 0}, {8, 8}}},
    {"rows_refined", "screen24.bmp", "-d", "--refine 1 256"},
    // Refined with the backdrop's color in every slot 0, which the GBA shows in its place.
    {"rows_4_16_refined", "screen24.bmp", "-r", "--refine 4 16"},
    // Pixel art of 64 colors packed 15 a palette beside the backdrop: shown exactly.
    {"rows_8_16_exact", "pixelart8.bmp", "-r", "--refine 8 16"},
    {"screenblocks_512",
     "tiled512.bmp",
     "-d --map=screenblocks",
     "16 0",
     "c",
     {{0, 0}, {256, 0}, {0, 256}, {300, 200}, {400, 420}, {137, 341}}},
    {"screenblocks_512_lz77",
     "tiled512.bmp",
     "-d --map=screenblocks --compress=lz77",
     "1 256",
     "asm",
     {{0, 0}, {272, 352}, {500, 10}}},
    {"screenblocks_padded",
     "screen24.bmp",
     "-d --map=screenblocks --compress=lz77",
     "16 0",
     "c",
     {{0, 0}, {100, 150}, {200, 120}}},
    // The backdrop chosen: shown around the picture, where the blank tile draws nothing.
    {"screenblocks_backdrop",
     "screen24.bmp",
     "-d --map=screenblocks --backdrop=102030",
     "16 0",
     "asm",
     {{0, 0}, {100, 150}}},
    {"affine_deduplicated",
     "pixelart8.bmp",
     "-d --map=affine --compress=lz77",
     "16 0",
     "c",
     {{0, 0}, {40, 120}, {-30, -20}}},
    {"affine_rows", "crop128.bmp", "-r --map=affine", "1 256", "asm", {{0, 0}, {-50, 10}}},
    // Ordered dithering keeps equal and mirrored tiles so, which -d stores once.
    {"ordered_deduplicated", "pixelart8.bmp", "-d", "--dither=ordered 16 0"},
    // A photograph of 3917 distinct tiles merged into the 1024 a text map can address.
    {"max_tiles_screenblocks",
     "photo512.bmp",
     "-d --map=screenblocks --compress=lz77",
     "--max-tiles=1024 16 0",
     "c",
     {{0, 0}, {272, 352}, {130, 70}}},
    // A background on banks 0-11 from tile 0, and in front of it a foreground whose disc is
    // opaque and the rest transparent, on banks 12-15 with its tiles after the background's.
    {"two_layers",
     "screen24.bmp",
     "-d",
     "12 0",
     "c",
     {{0, 0}},
     {"disc240.bmp", "-d", "--first-palette=12 4 0"}},
    // Sheets of 8 frames shown as objects, each where it lies on the sheet (show_sprites.c): a
    // photograph's, of which the right column reaches past the screen; pixel art whose last four
    // frames are the first four mirrored, shown through the frame table's flips; 256 colors from
    // tiles unpacked by the BIOS; banks and tiles after those of other objects.
    {"sprites_photo", "sheet_photo.png", "-r", "--sprites=64x64 4 0"},
    {"sprites_mirrored", "sheet_pixelart.png", "-d", "--sprites=32x32 --refine 4 0", "asm"},
    {"sprites_256_lz77", "sheet_photo.png", "-r --compress=lz77", "--sprites=32x16 1 256"},
    {"sprites_banks_tiles", "sheet_photo.png", "-d",
     "--sprites=16x32 --first-palette=10 --first-tile=100 6 0"},
};

void PrintTo(const rom_variant& v, std::ostream* out) { *out << v.name; }

std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool has_word(const std::string& text, const std::string& word) {
    for (const std::string& w : split_words(text))
        if (w == word) return true;
    return false;
}

// This and others of the emulator's tests alone go unused in a build without libmgba.
[[maybe_unused]] bool shows_sprites(const rom_variant& v) {
    for (const std::string& w : split_words(v.conversion))
        if (w.starts_with("--sprites")) return true;
    return false;
}

// The GBA color that --backdrop=RRGGBB asks for, if the variant asks.
[[maybe_unused]] std::optional<std::uint32_t> find_backdrop(const rom_variant& v) {
    for (const std::string& w : split_words(v.output))
        if (w.starts_with("--backdrop=")) {
            const std::uint32_t rgb = std::stoul(w.substr(11), nullptr, 16);
            return (rgb >> 19 & 31) | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31) << 10;
        }
    return std::nullopt;
}

[[maybe_unused]] std::string find_layout(const rom_variant& v) {
    for (const std::string& w : split_words(v.output))
        if (w.starts_with("--map=")) return w.substr(6);
    return "rows";
}

bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

const fs::path work = fs::path(VARDEL_GBA_WORK_DIR);

// The pictures made here from the bundled ones: pixel art repeated over 512x512 (a 64x64-tile
// map of few distinct tiles, each screen block showing another part), and the top-left 128x128
// of the example (256 tiles, an affine background's limit).
void make_pictures() {
    const test::read_outcome art =
        test::read_bytes(test::read_file(std::string(VARDEL_IMAGES_DIR) + "/pixelart8.bmp"));
    const test::read_outcome screen =
        test::read_bytes(test::read_file(std::string(VARDEL_IMAGES_DIR) + "/screen24.bmp"));
    const auto color_at = [](const bitmap& b, int x, int y) {
        const int bits = b.info_header.biBitCount, height = b.info_header.biHeight;
        const std::size_t row =
            static_cast<std::size_t>(height - 1 - y) * row_stride_for(b.info_header.biWidth, bits);
        if (bits == 8) {
            const std::size_t i = b.pixels[row + static_cast<std::size_t>(x)] * 4u;
            return test::rgb8{b.color_table[i], b.color_table[i + 1], b.color_table[i + 2]};
        }
        const std::size_t i = row + static_cast<std::size_t>(x) * 3;
        return test::rgb8{b.pixels[i], b.pixels[i + 1], b.pixels[i + 2]};
    };
    const int art_w = art.image.info_header.biWidth, art_h = art.image.info_header.biHeight;
    test::write_file(work / "tiled512.bmp",
                     test::encode_bmp24(test::make_picture(512, 512, [&](int x, int y) {
                         return color_at(art.image, x % art_w, y % art_h);
                     })));
    test::write_file(work / "crop128.bmp",
                     test::encode_bmp24(test::make_picture(
                         128, 128, [&](int x, int y) { return color_at(screen.image, x, y); })));
    // The example mirrored, opaque in a disc around its middle and transparent around it.
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            alpha.push_back((2 * x - 240) * (2 * x - 240) + (2 * y - 160) * (2 * y - 160) <
                                    160 * 160 * 4 / 9
                                ? 255
                                : 0);
    test::write_file(
        work / "disc240.bmp",
        test::encode_bmp32(
            test::make_picture(240, 160,
                               [&](int x, int y) { return color_at(screen.image, 239 - x, y); }),
            alpha));
}

std::string picture_path(const std::string& picture) {
    const fs::path bundled = fs::path(VARDEL_IMAGES_DIR) / picture;
    return fs::exists(bundled) ? bundled.string() : (work / picture).string();
}

std::string picture_path(const rom_variant& v) { return picture_path(v.picture); }

// Builds every ROM with one run of the example's Makefile; the reason when it cannot.
std::string build_roms() {
    fs::remove_all(work);
    fs::create_directories(work);
    make_pictures();
    std::ofstream list(work / "variants.mk");
    list << "ROMS :=";
    for (const rom_variant& v : variants) list << " " << v.name;
    list << "\n";
    for (const rom_variant& v : variants)
        list << v.name << "_PICTURE := " << picture_path(v) << "\n"
             << v.name << "_OPTIONS := " << v.output << " " << v.conversion << "\n"
             << v.name << "_FORMAT := " << v.format << "\n";
    for (const rom_variant& v : variants)
        if (!v.layer.picture.empty())
            list << v.name << "_LAYER_PICTURE := " << picture_path(v.layer.picture) << "\n"
                 << v.name << "_LAYER_OPTIONS := " << v.layer.output << " " << v.layer.conversion
                 << "\n";
    list.close();
    const std::string command =
        "make -s -j4 -C " + std::string(VARDEL_GBA_EXAMPLE_DIR) + " VARDEL=" + VARDEL_EXECUTABLE +
        " BUILD=" + (work / "build").string() + " VARIANTS=" + (work / "variants.mk").string() +
        " > " + (work / "make.log").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::ifstream log(work / "make.log");
        return "the example's Makefile failed:\n" +
               std::string(std::istreambuf_iterator<char>(log), {});
    }
    return {};
}

// Why the ROMs cannot be built or run here, or nothing.
std::string missing_tools() {
    if (!VARDEL_HAVE_MGBA)
        return "no libmgba: install libmgba-dev (scripts/setup.sh --gba) and reconfigure";
    if (!command_exists("arm-none-eabi-gcc"))
        return "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh --gba)";
    if (!command_exists("make")) return "no make: install make";
    return {};
}

// Every ROM is built once, before the first test.
struct rom_build {
    std::string skip_reason; // the tools are missing
    std::string failure;     // the build failed
};

rom_build& build_state() {
    static rom_build state;
    return state;
}

class build_environment : public ::testing::Environment {
    void SetUp() override {
        build_state().skip_reason = missing_tools();
        if (build_state().skip_reason.empty()) build_state().failure = build_roms();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new build_environment);

void skip_or_fail_without_roms() {
    if (!build_state().skip_reason.empty()) GTEST_SKIP() << build_state().skip_reason;
    ASSERT_EQ(build_state().failure, "");
}

class gba_rom : public ::testing::TestWithParam<rom_variant> {
  protected:
    void SetUp() override { skip_or_fail_without_roms(); }
};

// The variants whose tiles and map the BIOS unpacks.
class gba_lz77_rom : public gba_rom {};

std::vector<rom_variant> list_compressed_variants() {
    std::vector<rom_variant> compressed;
    for (const rom_variant& v : variants)
        if (has_word(v.output, "--compress=lz77")) compressed.push_back(v);
    return compressed;
}

std::string rom_path(const std::string& name) {
    return (work / "build" / (name + ".gba")).string();
}

TEST(gba_example, has_a_header_the_bios_accepts) {
    skip_or_fail_without_roms();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<std::uint8_t> rom = test::read_file(rom_path(variants.front().name));
    ASSERT_GE(rom.size(), 0xC0u);
    // The logo's CRC-16 (reflected 0x8005, from 0xFFFF) as the DS cartridge header records it.
    std::uint32_t crc = 0xFFFF;
    for (std::size_t i = 0x04; i < 0xA0; ++i) {
        crc ^= rom[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    EXPECT_EQ(crc, 0xCF56u);
    EXPECT_EQ(rom[0xB2], 0x96);
    std::uint8_t sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBD; ++i) sum = static_cast<std::uint8_t>(sum + rom[i]);
    EXPECT_EQ(static_cast<std::uint8_t>(sum + 0x19), 0) << "complement check";
}

#if VARDEL_HAVE_MGBA

// The conversion's preview, decoded: per pixel its group, slot and 5-bit color.
test::decoded_output convert_preview(const std::string& picture, const std::string& conversion,
                                     const std::string& out_name, int& pal_slots) {
    const std::vector<std::string> words = split_words(conversion);
    std::vector<std::string> args = words;
    const std::string out = (work / out_name).string();
    args.insert(args.end(), {picture_path(picture), out});
    const test::run_outcome r = test::run_in_process(args);
    EXPECT_EQ(r.status, 0) << r.output;
    pal_slots = slots_for_pal_size(std::stoi(words[words.size() - 1]));
    return test::decode_output_bmp(test::read_file(out + ".bmp"), pal_slots);
}

// The preview of the variant, and the layer's preview laid over it where its slot is not 0:
// what the GBA draws of two text backgrounds, the layer in front.
test::decoded_output convert_preview(const rom_variant& v, int& pal_slots) {
    test::decoded_output shown =
        convert_preview(v.picture, v.conversion, v.name + "_preview", pal_slots);
    if (v.layer.picture.empty()) return shown;
    int layer_slots = 0;
    const test::decoded_output front = convert_preview(v.layer.picture, v.layer.conversion,
                                                       v.name + "_layer_preview", layer_slots);
    EXPECT_EQ(front.width, shown.width);
    EXPECT_EQ(front.height, shown.height);
    for (std::size_t i = 0; i < shown.colors.size() && i < front.colors.size(); ++i) {
        if (front.slots[i] == 0) continue;
        shown.groups[i] = front.groups[i];
        shown.slots[i] = front.slots[i];
        shown.colors[i] = front.colors[i];
    }
    return shown;
}

// What the screen must show at view `at`: the preview, except that a pixel of color 0 (slot 0 of
// a 4-bit tile, byte 0 of an 8-bit one) is transparent, and so is all outside the picture, which
// the background fills with a blank tile. Where nothing is drawn the backdrop shows, color 0 of
// the palette memory. Text backgrounds wrap around; an affine one and the objects do not.
std::vector<std::uint32_t> expect_frame(const rom_variant& v, const test::decoded_output& preview,
                                        int pal_slots, view at, std::uint32_t backdrop,
                                        int bg_width, int bg_height) {
    const std::string layout = find_layout(v);
    std::vector<std::uint32_t> frame;
    for (int y = 0; y < test::gba_height; ++y)
        for (int x = 0; x < test::gba_width; ++x) {
            int px = x + at.x, py = y + at.y;
            if (layout != "affine" && !shows_sprites(v)) {
                px = ((px % bg_width) + bg_width) % bg_width;
                py = ((py % bg_height) + bg_height) % bg_height;
            }
            std::uint32_t color = backdrop;
            if (px >= 0 && py >= 0 && px < preview.width && py < preview.height) {
                const std::size_t i = static_cast<std::size_t>(py * preview.width + px);
                // An affine tile's byte is its color's entry in the whole table.
                const bool transparent = layout == "affine"
                                             ? preview.groups[i] * pal_slots + preview.slots[i] == 0
                                             : preview.slots[i] == 0;
                if (!transparent) color = preview.colors[i];
            }
            frame.push_back(color);
        }
    return frame;
}

void scroll_to(test::running_rom& rom, const rom_variant& v, view at) {
    if (find_layout(v) == "affine") {
        test::write_bus32(rom, 0x04000028, static_cast<std::uint32_t>(at.x * 256));
        test::write_bus32(rom, 0x0400002C, static_cast<std::uint32_t>(at.y * 256));
    } else {
        test::write_bus16(rom, 0x04000010, static_cast<std::uint16_t>(at.x));
        test::write_bus16(rom, 0x04000012, static_cast<std::uint16_t>(at.y));
    }
}

// The background's size in pixels, from the BGxCNT the program set.
void read_bg_size(test::running_rom& rom, const rom_variant& v, int& width, int& height) {
    const bool affine = find_layout(v) == "affine";
    const std::vector<std::uint8_t> cnt =
        test::read_memory(rom, affine ? 0x0400000C : 0x04000008, 2);
    const int size = cnt[1] >> 6;
    width = affine ? 128 << size : (size & 1) ? 512 : 256;
    height = affine ? 128 << size : (size & 2) ? 512 : 256;
}

std::string describe_differences(const std::vector<std::uint32_t>& shown,
                                 const std::vector<std::uint32_t>& expected, int& count) {
    std::string text;
    count = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != expected[i] && ++count <= 5)
            text += " (" + std::to_string(i % test::gba_width) + "," +
                    std::to_string(i / test::gba_width) + ")";
    return text;
}

TEST_P(gba_rom, shows_the_preview_at_every_view) {
    const rom_variant& v = GetParam();
    int pal_slots = 0;
    const test::decoded_output preview = convert_preview(v, pal_slots);
    std::string error;
    test::rom_handle rom = test::start_rom(rom_path(v.name), error);
    ASSERT_TRUE(rom) << error;
    ASSERT_TRUE(test::run_until_shown(*rom)) << "the program shows nothing";
    const std::vector<std::uint8_t> entry0 = test::read_memory(*rom, 0x05000000, 2);
    const std::uint32_t backdrop = entry0[0] | (entry0[1] & 0x7F) << 8;
    if (const std::optional<std::uint32_t> asked = find_backdrop(v)) {
        EXPECT_EQ(backdrop, *asked);
    }
    int bg_width = 0, bg_height = 0;
    read_bg_size(*rom, v, bg_width, bg_height);
    for (const view at : v.views) {
        scroll_to(*rom, v, at);
        test::run_frames(*rom, 1);
        int count = 0;
        const std::string where = describe_differences(
            test::read_frame(*rom),
            expect_frame(v, preview, pal_slots, at, backdrop, bg_width, bg_height), count);
        EXPECT_EQ(count, 0) << "at " << at.x << "," << at.y << ", first at" << where;
    }
    EXPECT_EQ(test::read_warnings(*rom), "");
}

// The frame shows the picture itself, every pixel its own 5-bit color: pixel art whose colors
// fit 15 a palette beside the backdrop, which every palette holds in slot 0.
TEST(gba_rom_exact, shows_pixel_art_refined_in_8_16_pixel_for_pixel) {
    skip_or_fail_without_roms();
    if (IsSkipped() || HasFatalFailure()) return;
    const test::read_outcome picture =
        test::read_bytes(test::read_file(picture_path("pixelart8.bmp")));
    const bitmap& b = picture.image;
    ASSERT_EQ(b.info_header.biWidth, test::gba_width);
    ASSERT_EQ(b.info_header.biHeight, test::gba_height);
    std::string error;
    test::rom_handle rom = test::start_rom(rom_path("rows_8_16_exact"), error);
    ASSERT_TRUE(rom) << error;
    ASSERT_TRUE(test::run_until_shown(*rom)) << "the program shows nothing";
    const std::vector<std::uint32_t> frame = test::read_frame(*rom);
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < test::gba_height; ++y)
        for (int x = 0; x < test::gba_width; ++x) {
            const std::size_t row = static_cast<std::size_t>(test::gba_height - 1 - y) *
                                    row_stride_for(test::gba_width, 8);
            const std::uint8_t* c =
                &b.color_table[4u * b.pixels[row + static_cast<std::size_t>(x)]];
            expected.push_back(static_cast<std::uint32_t>(c[0] >> 3) << 10 |
                               static_cast<std::uint32_t>(c[1] >> 3) << 5 |
                               static_cast<std::uint32_t>(c[2] >> 3));
        }
    int count = 0;
    const std::string where = describe_differences(frame, expected, count);
    EXPECT_EQ(count, 0) << "first at" << where;
}

// The BIOS's LZ77UnCompVram (mGBA's own, without a BIOS file) gives back the very bytes that
// vardel writes uncompressed.
TEST_P(gba_lz77_rom, unpacks_to_the_plain_bytes) {
    const rom_variant& v = GetParam();
    std::vector<std::string> args;
    for (const std::string& w : split_words(v.output + " " + v.conversion))
        if (w != "--compress=lz77") args.push_back(w);
    const std::string out = (work / (v.name + "_plain")).string();
    args.insert(args.end(), {picture_path(v), out});
    const test::run_outcome r = test::run_in_process(args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::uint8_t> gfx = test::read_file(out + ".gfx");
    const std::vector<std::uint8_t> map = test::read_file(out + ".map");
    std::string error;
    test::rom_handle rom = test::start_rom(rom_path(v.name), error);
    ASSERT_TRUE(rom) << error;
    ASSERT_TRUE(test::run_until_shown(*rom)) << "the program shows nothing";
    // Object tiles from 0x06010000, background tiles from 0x06000000; either from tile 0.
    const std::uint32_t tiles_at = shows_sprites(v) ? 0x06010000 : 0x06000000;
    EXPECT_TRUE(test::read_memory(*rom, tiles_at, gfx.size()) == gfx) << "tiles";
    // The map's screen block: 8 after the affine tiles, else 28.
    const std::uint32_t map_at = 0x06000000 + (find_layout(v) == "affine" ? 8 : 28) * 0x800;
    if (find_layout(v) != "rows") {
        EXPECT_TRUE(test::read_memory(*rom, map_at, map.size()) == map) << "map";
    }
}

#endif

std::string name_of(const ::testing::TestParamInfo<rom_variant>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(examples, gba_rom, ::testing::ValuesIn(variants), name_of);
INSTANTIATE_TEST_SUITE_P(examples, gba_lz77_rom, ::testing::ValuesIn(list_compressed_variants()),
                         name_of);

} // namespace
} // namespace vardel
