// --dither, --max-tiles and the exact --refine from the command line to the files.
#include "cli/cli.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

struct outcome {
    int status = -1;
    std::string output;
};

// args is taken by value and lives until the return, so the views into its strings stay valid
// during the call. Messages go to a local stream, which lets a test compare them whole.
outcome run(std::vector<std::string> args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    outcome r;
    r.status = run_vardel(views, out);
    r.output = out.str();
    return r;
}

const std::string images = VARDEL_IMAGES_DIR;
// Built from images at startup. Objects of one source file are initialized in the order of their
// definitions, so images has to stay above this line and the next.
const std::string screen = images + "/screen24.bmp";
const std::string art = images + "/pixelart8.bmp";

// The source's tiles, as -d would count them: equal or mirrored ones once.
std::size_t count_distinct_tiles(const std::string& file) {
    const test::read_outcome r = test::read_bytes(test::read_file(file));
    const std::vector<tile_pixels> tiles =
        cut_tiles(r.image.pixels, r.image.info_header, r.image.color_table);
    using form = std::array<std::uint8_t, 3 * 64>;
    // Holds one representative per group of tiles that are equal up to mirroring, so its size is
    // the count.
    std::set<form> kinds;
    for (const tile_pixels& t : tiles) {
        // The tile as it is, mirrored left to right, mirrored top to bottom, and both, each as 64
        // pixels of 3 bytes.
        std::array<form, 4> forms{};
        for (std::size_t f = 0; f < 4; ++f)
            for (std::size_t o = 0; o < 64; ++o) {
                // Bit 0 of f mirrors x and bit 1 mirrors y. With f = 2 and o = 10, x stays 2 and y
                // goes from 1 to 6, so the pixel comes from index 50.
                const std::size_t x = (f & 1) != 0 ? 7 - o % 8 : o % 8;
                const std::size_t y = (f & 2) != 0 ? 7 - o / 8 : o / 8;
                const color6 c = t[y * 8 + x];
                forms[f][3 * o] = c.blue;
                forms[f][3 * o + 1] = c.green;
                forms[f][3 * o + 2] = c.red;
            }
        // A tile and its mirror images produce the same four forms, only in another order. Their
        // smallest is therefore the same for all of them, and the set keeps it once.
        kinds.insert(*std::min_element(forms.begin(), forms.end()));
    }
    return kinds.size();
}

TEST(picture_options, keep_pixel_art_exact_and_its_tiles_few) {
    test::temp_dir dir;
    // Its 64 colors in 16x16 textures fit 16 palettes of 15: --refine shows every pixel.
    ASSERT_EQ(run({"--refine", "16", "0", art, dir / "exact"}).status, 0);
    // The source goes through the same decoder as the preview, so that both give colors in one
    // form. Only colors are compared, since the two files may number their slots differently.
    const test::decoded_output source = test::decode_output_bmp(test::read_file(art), 256);
    const test::decoded_output exact =
        test::decode_output_bmp(test::read_file(dir / "exact.bmp"), 16);
    EXPECT_EQ(exact.colors, source.colors);
    // Ordered dithering keeps equal and mirrored tiles so: no more kept than the art has.
    ASSERT_EQ(run({"-d", "--dither=ordered", "16", "0", art, dir / "ordered"}).status, 0);
    // A tile of 16 colors takes 32 bytes, 64 pixels of 4 bits. The bound is not an equality,
    // because tiles that differ in the source may become equal in the conversion.
    EXPECT_LE(fs::file_size(dir / "ordered.gfx"), count_distinct_tiles(art) * 32);
}

TEST(picture_options, store_no_more_tiles_than_max_tiles_showing_the_preview) {
    test::temp_dir dir;
    const struct {
        std::vector<std::string> output;
        std::string conversion;
        std::size_t most_tiles; // with the blank tile that a larger background takes
        // False for the affine layout, whose map has no flip bits; the size check below also uses
        // it to expect 64-byte tiles.
        bool flips;
    } cases[] = {
        {{"-d"}, "--max-tiles=150 16 0", 150, true},
        {{"-d"}, "--max-tiles=90 --dither=ordered 4 16", 90, true},
        {{"-d", "--map=screenblocks"}, "--max-tiles=100 16 0", 100, true},
        {{"-d", "--map=affine"}, "--max-tiles=256 1 256", 256, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conversion);
        std::vector<std::string> args = c.output;
        std::istringstream words(c.conversion);
        std::vector<std::string> conversion;
        for (std::string w; words >> w;) conversion.push_back(w);
        // The conversion's words are kept apart from the output options, so that the same
        // conversion can be run again as a preview.
        args.insert(args.end(), conversion.begin(), conversion.end());
        args.insert(args.end(), {screen, dir / "out"});
        const outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.output;
        // The last word of a conversion must be its pal_size. This has to be read before the file
        // names are appended below, after which the last word is a path.
        const int pal_slots = slots_for_pal_size(std::stoi(conversion.back()));
        // 4 bits per pixel make 32 bytes a tile, 8 bits make 64. An affine background always has
        // 8-bit tiles, whatever the palette size.
        const std::size_t tile_bytes = pal_slots <= 16 && c.flips ? 32 : 64;
        EXPECT_LE(fs::file_size(dir / "out.gfx"), c.most_tiles * tile_bytes);
        // The budget has to be used up to at most one tile: for 150 tiles of 32 bytes the file has
        // 4768 to 4800 bytes. A conversion that merged far more tiles than needed would fail here.
        EXPECT_GE(fs::file_size(dir / "out.gfx"), (c.most_tiles - 1) * tile_bytes);
        if (c.output.size() > 1) continue; // the layouts' maps are checked on the emulator
        // The raw data shows what the preview of the same conversion shows.
        conversion.insert(conversion.end(), {screen, dir / "preview"});
        ASSERT_EQ(run(conversion).status, 0);
        const test::decoded_output preview =
            test::decode_output_bmp(test::read_file(dir / "preview.bmp"), pal_slots);
        // 30 and 20 are the map's width and height in tiles, 240x160 pixels.
        const test::decoded_output shown = test::decode_output_deduplicated(
            test::read_file(dir / "out.gfx"), test::read_file(dir / "out.map"),
            test::read_file(dir / "out.pal"), 30, 20, pal_slots);
        EXPECT_EQ(shown.colors, preview.colors);
    }
}

// Whatever the picture, -d stores no more tiles than --max-tiles: fewer than the palettes in use,
// in every layout, and tiles whose transparent pixels lie in different places; a budget that
// leaves no room for the blank tile of a larger background is refused, naming the least one.
TEST(picture_options, hold_max_tiles_whatever_the_picture) {
    test::temp_dir dir;
    std::mt19937 random(26);
    const test::picture noise = test::make_picture(256, 256, [&](int, int) {
        return test::rgb8{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                          static_cast<std::uint8_t>(random())};
    });
    std::vector<std::uint8_t> alpha;
    for (int i = 0; i < 256 * 256; ++i) alpha.push_back(random() % 10 < 3 ? 0 : 255);
    const std::string scattered = dir / "scattered.bmp";
    test::write_file(scattered, test::encode_bmp32(noise, alpha));
    const std::string photo = images + "/photo512.bmp";
    const struct {
        std::vector<std::string> args;
        std::size_t most_tiles;
        std::size_t tile_bytes;
    } cases[] = {
        {{"-d", "--max-tiles=3", "16", "0", photo}, 3, 32},
        {{"-d", "--max-tiles=1", "16", "0", photo}, 1, 32},
        {{"-d", "--max-tiles=2", "--map=screenblocks", "16", "0", screen}, 2, 32},
        {{"-d", "--max-tiles=5", "4", "64", photo}, 5, 64},
        {{"-d", "--max-tiles=2", "--map=affine", "4", "16", screen}, 2, 64},
        {{"-d", "--max-tiles=64", "16", "0", scattered}, 64, 32},
        {{"-d", "--max-tiles=64", "--dither=ordered", "4", "16", scattered}, 64, 32},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(dir / "out");
        SCOPED_TRACE(args[1] + " " + args[args.size() - 4]);
        const outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_LE(fs::file_size(dir / "out.gfx"), c.most_tiles * c.tile_bytes);
    }
    const outcome refused =
        run({"-d", "--max-tiles=1", "--map=screenblocks", "16", "0", screen, dir / "none"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "\n--max-tiles=1 cannot be met: 2 distinct tiles with the blank one "
                              "that the background needs, give at least 2");
    EXPECT_FALSE(fs::exists(dir / "none.gfx"));
}

// The bytes that this version writes with the options, so that a change of them on some
// machine, compiler or build is seen; they come from this program itself.
TEST(picture_options, write_the_pinned_bytes) {
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::uint64_t hash;
    } cases[] = {
        {{"--dither=ordered", "16", "0", screen}, "out.bmp", 0xd7788a9e27610e3bull},
        {{"--dither=none", "4", "16", images + "/odd_size.bmp"}, "out.bmp", 0x20dcfc3e7fa0f810ull},
        {{"-d", "--max-tiles=200", "16", "0", screen}, "out.gfx", 0x8c337b18164f44e9ull},
    };
    test::temp_dir dir;
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(dir / "out");
        ASSERT_EQ(run(args).status, 0);
        test::expect_pinned(c.args[0] + " " + c.args[1], test::fnv1a(test::read_file(dir / c.file)),
                            c.hash);
    }
}

} // namespace
} // namespace vardel
