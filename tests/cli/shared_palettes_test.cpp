// Palettes that several runs or several pictures share: the palettes of a file kept as they are,
// and one set of palettes for all the pictures of a run.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vardel {
namespace {

namespace fs = std::filesystem;

test::run_outcome run(const std::vector<std::string>& args) { return test::run_in_process(args); }

const fs::path images = VARDEL_IMAGES_DIR;

// The squared 5-bit difference of what a preview shows against the picture.
std::uint64_t shown_error(const test::decoded_output& shown, const test::picture& p) {
    std::uint64_t error = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const std::uint32_t c = shown.colors[static_cast<std::size_t>(y * shown.width + x)];
            const test::rgb8 q = p.at(x, y);
            for (const auto& [level, shift] :
                 {std::pair{q.red, 0}, std::pair{q.green, 5}, std::pair{q.blue, 10}}) {
                const int d = (level >> 3) - static_cast<int>((c >> shift) & 31);
                error += static_cast<std::uint64_t>(d * d);
            }
        }
    return error;
}

// The .pal of a run given back to a run of the same picture: the same palettes exactly, in the
// same file, and the picture shown within 0.1 dB of the first run or better. The tiles choose
// their palettes themselves, and the low bit of each 6-bit level, which the file cannot hold,
// is found again; pixel art shows that most, where every pixel is one of the palette's colors.
TEST(fixed_palettes, keep_the_palettes_of_a_run_and_show_its_picture_as_well) {
    test::temp_dir dir;
    // With --refine, pixel art whose colors fit the palettes is shown exactly, and so it is again
    // from those palettes.
    const std::tuple<const char*, const char*, const char*, const char*, const char*> cases[] = {
        {"screen24.bmp", "-r", "-b", "16", "0"},   {"screen24.bmp", "-d", "-b", "8", "8"},
        {"pixelart8.bmp", "-r", "-b", "4", "16"},  {"pixelart8.bmp", "-d", "-b", "8", "8"},
        {"pixelart8.bmp", "-r", "-b", "1", "256"}, {"pixelart8.bmp", "-r", "--refine", "16", "0"}};
    const double tenth_of_a_db = std::pow(10.0, 0.01);
    for (const auto& [file, mode, option, pal_cnt, pal_size] : cases) {
        SCOPED_TRACE(std::string(file) + " " + mode + " " + option + " " + pal_cnt + " " +
                     pal_size);
        const std::string in = images / file;
        const test::picture picture = test::middle_of_picture(in, 240, 160);
        const int pal_slots = slots_for_pal_size(std::stoi(pal_size));
        ASSERT_EQ(run({option, mode, pal_cnt, pal_size, in, dir / "a"}).status, 0);
        ASSERT_EQ(
            run({option, mode, pal_cnt, pal_size, in, dir / "b", "--palettes=" + dir / "a.pal"})
                .status,
            0);
        EXPECT_EQ(test::read_file(dir / "b.pal"), test::read_file(dir / "a.pal"));
        // What the GBA shows of each run.
        const bool deduplicated = mode == std::string("-d");
        const auto shown = [&](const std::string& out) {
            const std::vector<std::uint8_t> gfx = test::read_file(dir / (out + ".gfx")),
                                            map = test::read_file(dir / (out + ".map")),
                                            pal = test::read_file(dir / (out + ".pal"));
            return shown_error(
                deduplicated ? test::decode_output_deduplicated(gfx, map, pal, 30, 20, pal_slots)
                             : test::decode_output_raw(gfx, map, pal, 30, 20, pal_slots),
                picture);
        };
        const std::uint64_t first = shown("a"), fixed = shown("b");
        EXPECT_LE(static_cast<double>(fixed), static_cast<double>(first) * tenth_of_a_db)
            << first << " " << fixed;
    }
}

// A text palette of 8-bit colors gives the .pal of those colors, and the tiles use them alone.
TEST(fixed_palettes, take_the_colors_of_a_text_palette) {
    test::temp_dir dir;
    std::string gpl = "GIMP Palette\nName: grays\n";
    for (int i = 0; i < 32; ++i)
        gpl += std::to_string(8 * i) + " 0 " + std::to_string(255 - 8 * i) + "\n";
    test::write_file(dir / "grays.gpl", {gpl.begin(), gpl.end()});
    ASSERT_EQ(run({"-r", "2", "16", "--palettes", dir / "grays.gpl", images / "screen24.bmp",
                   dir / "out"})
                  .status,
              0);
    const std::vector<std::uint8_t> pal = test::read_file(dir / "out.pal");
    ASSERT_EQ(pal.size(), 64u);
    for (std::size_t i = 0; i < 32; ++i) // red 8i, blue 255 - 8i as 5-bit levels
        EXPECT_EQ(test::le16(pal, 2 * i), (31 - i) << 10 | i) << i;
}

// Two pictures with one set of palettes: the .pal once, in the main picture's files, and each
// picture's tiles and map showing through it what its own preview shows.
TEST(shared_palettes, show_every_picture_through_one_palette_set) {
    test::temp_dir dir;
    const test::picture screen = test::middle_of_picture(images / "screen24.bmp", 240, 160);
    // The second picture: the example turned upside down and cut to 128x96, so that it differs.
    test::write_file(dir / "second.bmp",
                     test::encode_bmp24(test::make_picture(
                         128, 96, [&](int x, int y) { return screen.at(x, 159 - y); })));
    const std::vector<std::string> args = {
        "8",         "0",         images / "screen24.bmp",
        dir / "one", "--picture", dir / "second.bmp," + dir / "two"};
    ASSERT_EQ(run(args).status, 0);
    std::vector<std::string> raw = args;
    raw.push_back("-r");
    ASSERT_EQ(run(raw).status, 0);
    EXPECT_FALSE(fs::exists(dir / "two.pal"));
    const std::vector<std::uint8_t> pal = test::read_file(dir / "one.pal");
    const std::vector<std::uint8_t> one_bmp = test::read_file(dir / "one.bmp"),
                                    two_bmp = test::read_file(dir / "two.bmp");
    // Both previews carry the one set of palettes in their color tables.
    EXPECT_TRUE(
        std::equal(one_bmp.begin() + 54, one_bmp.begin() + 54 + 1024, two_bmp.begin() + 54));
    for (const auto& [name, tiles_x, tiles_y] :
         {std::tuple{"one", 30, 20}, std::tuple{"two", 16, 12}}) {
        const test::decoded_output shown = test::decode_output_raw(
            test::read_file(dir / (name + std::string(".gfx"))),
            test::read_file(dir / (name + std::string(".map"))), pal, tiles_x, tiles_y, 16);
        const test::decoded_output preview =
            test::decode_output_bmp(test::read_file(dir / (name + std::string(".bmp"))), 16);
        EXPECT_EQ(shown.colors, preview.colors) << name;
    }
    // The palettes come from both pictures: the main one alone makes others.
    ASSERT_EQ(run({"-r", "8", "0", images / "screen24.bmp", dir / "alone"}).status, 0);
    EXPECT_NE(test::read_file(dir / "alone.pal"), pal);
}

// With -d --shared-tiles one tile set serves every map: a tile of one picture equal to a tile
// of another (or to its mirror) is stored once.
TEST(shared_palettes, store_the_tiles_of_all_pictures_once_with_shared_tiles) {
    test::temp_dir dir;
    const std::string screen = images / "screen24.bmp";
    ASSERT_EQ(run({"-d", "12", "0", screen, dir / "alone"}).status, 0);
    // The same picture twice: the second map names the first one's tiles.
    ASSERT_EQ(run({"-d", "12", "0", screen, dir / "one", "--picture=" + screen + "," + dir / "two",
                   "--shared-tiles"})
                  .status,
              0);
    EXPECT_FALSE(fs::exists(dir / "two.gfx"));
    EXPECT_FALSE(fs::exists(dir / "two.pal"));
    EXPECT_EQ(test::read_file(dir / "one.gfx"), test::read_file(dir / "alone.gfx"));
    EXPECT_EQ(test::read_file(dir / "two.map"), test::read_file(dir / "one.map"));
    // Another picture beside it, the example upside down and cut to 128x96: both maps show their
    // pictures through the one tile set.
    const test::picture p = test::middle_of_picture(screen, 240, 160);
    test::write_file(dir / "other.bmp",
                     test::encode_bmp24(test::make_picture(
                         128, 96, [&](int x, int y) { return p.at(x, 159 - y); })));
    const std::string other = dir / "other.bmp";
    ASSERT_EQ(run({"-d", "12", "0", screen, dir / "one", "--picture=" + other + "," + dir / "two",
                   "--shared-tiles"})
                  .status,
              0);
    ASSERT_EQ(
        run({"12", "0", screen, dir / "one", "--picture=" + other + "," + dir / "two"}).status, 0);
    const std::vector<std::uint8_t> gfx = test::read_file(dir / "one.gfx"),
                                    pal = test::read_file(dir / "one.pal");
    for (const auto& [name, tiles_x, tiles_y] :
         {std::tuple{"one", 30, 20}, std::tuple{"two", 16, 12}}) {
        const test::decoded_output shown = test::decode_output_deduplicated(
            gfx, test::read_file(dir / (name + std::string(".map"))), pal, tiles_x, tiles_y, 16);
        const test::decoded_output preview =
            test::decode_output_bmp(test::read_file(dir / (name + std::string(".bmp"))), 16);
        EXPECT_EQ(shown.colors, preview.colors) << name;
    }
}

// A notice about one picture of several names it; with one picture it stays as it was.
TEST(shared_palettes, name_the_picture_that_a_notice_is_about) {
    test::temp_dir dir;
    const std::string odd = images / "odd_size.bmp", screen = images / "screen24.bmp";
    const test::run_outcome several =
        run({"4", "0", screen, dir / "a", "--picture=" + odd + "," + (dir / "b")});
    EXPECT_EQ(several.status, 0);
    EXPECT_EQ(several.output, "\nDimensions cropped to multiples of 8: " + odd);
    const test::run_outcome one = run({"4", "0", odd, dir / "c"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.output, "\nDimensions cropped to multiples of 8");
}

} // namespace
} // namespace vardel
