// --format, --compress and --map from the command line to the files.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

test::run_outcome run(const std::vector<std::string>& args) { return test::run_in_process(args); }

const std::string screen = std::string(VARDEL_IMAGES_DIR) + "/screen24.bmp";
const std::string art = std::string(VARDEL_IMAGES_DIR) + "/pixelart8.bmp";

// A directory iterator yields entries in no set order, so the names are sorted to compare with a
// literal list. That list must itself be in byte order, as "huge.bmp" before "wide.bmp".
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(encode_options, write_sources_instead_of_the_raw_files) {
    test::temp_dir dir;
    // The value is a word of its own here and joined with = in the next run, so both spellings are
    // covered.
    ASSERT_EQ(run({"-d", "--format", "c", "16", "0", art, dir / "art"}).status, 0);
    ASSERT_EQ(run({"--format=asm", "-r", "1", "256", art, dir / "flat"}).status, 0);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"art.c", "art.h", "flat.h", "flat.s"}));
    const std::vector<std::uint8_t> header = test::read_file(dir / "art.h");
    // The symbol starts with the output's base name: "art" gives artTiles. The bracket at the end
    // makes the search match an array declaration, not a longer name.
    EXPECT_NE(std::string(header.begin(), header.end()).find("extern const unsigned int artTiles["),
              std::string::npos);
}

// The same conversion with and without the encodings: the raw files hold what the GBA unpacks
// and lays out.
TEST(encode_options, compress_and_lay_out_the_plain_data) {
    test::temp_dir dir;
    // The three runs differ only in --map and --compress. Picture, palette count and palette size
    // must stay the same, or the files could not be compared byte for byte.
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
    // The size check above has to come first: this form of std::equal takes no end for the second
    // range and would read past a shorter one.
    EXPECT_TRUE(std::equal(plain_gfx.begin(), plain_gfx.end(), blocks_gfx.begin()));
    // One screen block has 32x32 entries of 2 bytes, 2048 in all.
    ASSERT_EQ(blocks_map.size(), 32u * 32 * 2);
    const std::vector<std::uint8_t> plain_map = test::read_file(dir / "plain.map");
    // A plain row has 30 entries, 60 bytes, and a screen block row has 32, 64 bytes. Row 1 is
    // therefore bytes 60 to 119 of the plain map and bytes 64 to 123 of the block.
    for (std::size_t y = 0; y < 20; ++y)
        EXPECT_TRUE(std::equal(plain_map.begin() + static_cast<std::ptrdiff_t>(y * 60),
                               plain_map.begin() + static_cast<std::ptrdiff_t>(y * 60 + 60),
                               blocks_map.begin() + static_cast<std::ptrdiff_t>(y * 64)));
    // Entry 30 of the first row is the first cell to the right of the picture. Tiles count from 0,
    // so the blank one, added after the plain tiles, has their count as its number. The whole
    // entry is compared, so its flip and palette bits must be 0.
    EXPECT_EQ(test::le16(blocks_map, 30 * 2), plain_gfx.size() / 32) << "the blank tile";
    EXPECT_TRUE(test::read_file(dir / "packed.pal") == test::read_file(dir / "blocks.pal"));
    const std::vector<std::uint8_t> packed = test::read_file(dir / "packed.gfx");
    // The header has 0x10 in its low byte and the unpacked size in the 24 bits above it: 0x2000
    // bytes would give 0x00200010. The shift binds tighter than the or.
    EXPECT_EQ(test::le32(packed, 0), 0x10u | static_cast<std::uint32_t>(blocks_gfx.size()) << 8);
    // Only the header and the smaller size are checked here; the packed data is not unpacked.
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

// The symbols that an object file defines, by the ARM binutils.
std::vector<std::string> defined_symbols(const fs::path& object, const fs::path& list) {
    EXPECT_EQ(std::system(("arm-none-eabi-nm --defined-only " + object.string() +
                           " | awk '{print $3}' | sort > " + list.string())
                              .c_str()),
              0);
    std::vector<std::string> names;
    std::ifstream in(list);
    for (std::string name; in >> name;) names.push_back(name);
    return names;
}

// A picture after the first writes its map alone: the palettes, and with --shared-tiles the
// tile set, are the main picture's, which its header names by its own symbols too.
TEST(encode_options, write_the_palettes_and_shared_tiles_once_in_sources) {
    if (std::system("arm-none-eabi-gcc --version >/dev/null 2>&1") != 0 ||
        std::system("arm-none-eabi-nm --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh --gba)";
    const std::string screen8 = std::string(VARDEL_IMAGES_DIR) + "/screen8.bmp";
    for (const char* format : {"c", "asm"})
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(std::string(format) + (shared ? " shared tiles" : ""));
            test::temp_dir dir;
            std::vector<std::string> args{
                "-d",      std::string("--format=") + format,         "16", "0", art,
                dir / "a", "--picture=" + screen8 + "," + (dir / "b")};
            if (shared) args.push_back("--shared-tiles");
            ASSERT_EQ(run(args).status, 0);
            std::ofstream(dir / "use.c")
                << "#include \"a.h\"\n#include \"b.h\"\n"
                   "_Static_assert(bPalLen == aPalLen, \"\");\n"
                   "int f(void) { return aTiles[0] + bTiles[1] + aPal[2] + bPal[3] + bMap[0]; }\n";
            const std::string suffix = std::string(format) == "c" ? ".c" : ".s";
            for (const char* name : {"a", "b", "use"}) {
                const std::string source = dir / (name + (name[0] == 'u' ? ".c" : suffix));
                ASSERT_EQ(std::system(("arm-none-eabi-gcc -mcpu=arm7tdmi -mthumb -Wall -Wextra "
                                       "-Werror -c " +
                                       source + " -o " + (dir / name) + ".o")
                                          .c_str()),
                          0)
                    << name;
            }
            EXPECT_EQ(defined_symbols(dir / "a.o", dir / "a.txt"),
                      (std::vector<std::string>{"aMap", "aPal", "aTiles"}));
            const std::vector<std::string> own = shared
                                                     ? std::vector<std::string>{"bMap"}
                                                     : std::vector<std::string>{"bMap", "bTiles"};
            EXPECT_EQ(defined_symbols(dir / "b.o", dir / "b.txt"), own);
        }
}

// hero.h and Hero.h in one file: each keeps its own guard, so that both declare their arrays, in
// strict ISO C99 (where "??" would begin a trigraph and an empty array is an error).
TEST(encode_options, give_names_that_differ_in_case_their_own_guards) {
    if (std::system("arm-none-eabi-gcc --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh --gba)";
    test::temp_dir dir;
    ASSERT_EQ(run({"-d", "--format=c", "4", "0", art, dir / "hero",
                   "--picture=" + art + "," + (dir / "Hero")})
                  .status,
              0);
    std::ofstream(dir / "use.c") << "#include \"hero.h\"\n#include \"Hero.h\"\n"
                                    "int f(void) { return heroTiles[0] + HeroMap[0]; }\n";
    for (const char* name : {"hero", "Hero", "use"})
        EXPECT_EQ(std::system(("arm-none-eabi-gcc -std=c99 -pedantic-errors -Wall -Wextra -Werror "
                               "-c " +
                               (dir / (std::string(name) + ".c")) + " -o " + (dir / name) + ".o")
                                  .c_str()),
                  0)
            << name;
}

} // namespace
} // namespace vardel
