// --format, --compress and --map from the command line to the files.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

test::run_outcome run(const std::vector<std::string>& args) { return test::run_in_process(args); }

const std::string screen = std::string(VARDEL_IMAGES_DIR) + "/screen24.bmp";
const std::string art = std::string(VARDEL_IMAGES_DIR) + "/pixelart8.bmp";

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(encode_options, refuse_what_they_cannot_do_before_writing_anything) {
    test::temp_dir dir;
    test::write_file(dir / "wide.bmp",
                     test::encode_bmp24(test::make_picture(520, 8, [](int x, int) {
                         return test::rgb8{0, 0, static_cast<std::uint8_t>(x)};
                     })));
    test::write_file(dir / "huge.bmp", test::encode_bmp24(test::make_picture(
                                           8, 1032, [](int, int) { return test::rgb8{}; })));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--format=pdf", "-r", "16", "0", screen, dir / "o"}, "\n--format takes c or asm"},
        {{"--compress", "zip", "-r", "16", "0", screen, dir / "o"}, "\n--compress takes lz77"},
        {{"--map=rows", "-r", "16", "0", screen, dir / "o"},
         "\n--map takes screenblocks or affine"},
        {{"-r", "16", "0", screen, dir / "o", "--map"}, "\n--map needs a value"},
        {{"--format=c", "16", "0", screen, dir / "o"},
         "\n--format, --compress and --map need -r or -d"},
        {{"--compress=lz77", "-x", "16", "0", screen, dir / "o"},
         "\n--format, --compress and --map need -r or -d"},
        // Known from the arguments alone: the picture is not read.
        {{"-r", "--map=screenblocks", "32", "8", dir / "missing.bmp", dir / "o"},
         "\nToo many palettes for a GBA map: 32, at most 16"},
        {{"-d", "--map=screenblocks", "16", "0", dir / "wide.bmp", dir / "o"},
         "\nToo large for a GBA text background: 520x8 pixels, at most 512x512"},
        {{"-r", "--map=affine", "1", "256", dir / "huge.bmp", dir / "o"},
         "\nToo large for an affine background: 8x1032 pixels, at most 1024x1024"},
        {{"-r", "--map=affine", "16", "0", screen, dir / "o"},
         "\nToo many tiles for an affine map: 601 tiles with the blank one, at most 256"},
        {{"-d", "--map=affine", "1", "256", screen, dir / "o"},
         "\nToo many tiles for an affine map: 601 distinct tiles with the blank one, at most 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const test::run_outcome r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, c.message);
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"huge.bmp", "wide.bmp"}));
    }
}

TEST(encode_options, write_sources_instead_of_the_raw_files) {
    test::temp_dir dir;
    ASSERT_EQ(run({"-d", "--format", "c", "16", "0", art, dir / "art"}).status, 0);
    ASSERT_EQ(run({"--format=asm", "-r", "1", "256", art, dir / "flat"}).status, 0);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"art.c", "art.h", "flat.h", "flat.s"}));
    const std::vector<std::uint8_t> header = test::read_file(dir / "art.h");
    EXPECT_NE(std::string(header.begin(), header.end()).find("extern const unsigned int artTiles["),
              std::string::npos);
}

// The same conversion with and without the encodings: the raw files hold what the GBA unpacks
// and lays out.
TEST(encode_options, compress_and_lay_out_the_plain_data) {
    test::temp_dir dir;
    ASSERT_EQ(run({"-d", "16", "0", art, dir / "plain"}).status, 0);
    ASSERT_EQ(run({"-d", "--map=screenblocks", "16", "0", art, dir / "blocks"}).status, 0);
    ASSERT_EQ(
        run({"-d", "--map=screenblocks", "--compress=lz77", "16", "0", art, dir / "packed"}).status,
        0);
    const std::vector<std::uint8_t> plain_gfx = test::read_file(dir / "plain.gfx");
    const std::vector<std::uint8_t> blocks_gfx = test::read_file(dir / "blocks.gfx");
    const std::vector<std::uint8_t> blocks_map = test::read_file(dir / "blocks.map");
    // 240x160 fills 30x20 of a 32x32 screen block: the -d tiles, then a blank one.
    ASSERT_EQ(blocks_gfx.size(), plain_gfx.size() + 32);
    EXPECT_TRUE(std::equal(plain_gfx.begin(), plain_gfx.end(), blocks_gfx.begin()));
    ASSERT_EQ(blocks_map.size(), 32u * 32 * 2);
    const std::vector<std::uint8_t> plain_map = test::read_file(dir / "plain.map");
    for (std::size_t y = 0; y < 20; ++y)
        EXPECT_TRUE(std::equal(plain_map.begin() + static_cast<std::ptrdiff_t>(y * 60),
                               plain_map.begin() + static_cast<std::ptrdiff_t>(y * 60 + 60),
                               blocks_map.begin() + static_cast<std::ptrdiff_t>(y * 64)));
    EXPECT_EQ(test::le16(blocks_map, 30 * 2), plain_gfx.size() / 32) << "the blank tile";
    EXPECT_TRUE(test::read_file(dir / "packed.pal") == test::read_file(dir / "blocks.pal"));
    const std::vector<std::uint8_t> packed = test::read_file(dir / "packed.gfx");
    EXPECT_EQ(test::le32(packed, 0), 0x10u | static_cast<std::uint32_t>(blocks_gfx.size()) << 8);
    EXPECT_LT(packed.size(), blocks_gfx.size());
}

TEST(encode_options, keep_the_maps_in_rows_of_r_without_a_layout) {
    // -r without --map keeps its map in rows, fields overflowing or not: no tile limit.
    test::temp_dir dir;
    EXPECT_EQ(run({"-r", "--format=c", "32", "8", art, dir / "o"}).status, 0);
    const test::run_outcome r =
        run({"-r", "--compress=lz77", "16", "0", std::string(VARDEL_IMAGES_DIR) + "/photo512.bmp",
             dir / "photo"});
    EXPECT_EQ(r.status, 0) << r.output;
}

} // namespace
} // namespace vardel
