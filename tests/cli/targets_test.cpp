// Whole runs with --target: the DS writes the GBA's bytes, every console's outputs are pinned,
// its C sources hold its raw bytes, its palette files come back as they went, and --refine
// measures and packs at the console's levels.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const std::string images = VARDEL_IMAGES_DIR;

std::vector<std::string> split(const std::string& words) {
    std::vector<std::string> out;
    std::istringstream in(words);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Runs vardel with `mode` (options and the two counts) on `in`, writing `out`.
test::run_outcome convert(const std::string& mode, const std::string& in, const std::string& out) {
    std::vector<std::string> args = split(mode);
    args.push_back(in);
    args.push_back(out);
    return test::run_in_process(args);
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The DS's 2D engines read the GBA's tiles, maps and palette banks: in every layout both share,
// the same files (16-color palettes are padded to banks in both; only the 8-bit extended
// palettes, which the GBA lacks, and -r's unpadded small palettes differ).
TEST(targets, the_ds_writes_the_gbas_bytes_where_their_formats_agree) {
    const struct {
        const char* picture;
        const char* mode;
    } runs[] = {{"screen24", "-r 16 0"},
                {"screen24", "-d 16 0"},
                {"screen24", "-d --refine 8 0"},
                {"screen24", "-r 1 256"},
                {"screen24", "-d 4 16"},
                {"screen24", "-d --map=screenblocks 16 0"},
                {"pixelart8", "-d --map=affine 1 256"},
                {"pixelart8", "-d --compress=lz77 --format=asm 16 0"},
                {"screen24", "-r --first-palette=3 --first-tile=5 6 0"}};
    for (const auto& [picture, mode] : runs) {
        SCOPED_TRACE(mode);
        const std::string in = images + "/" + picture + ".bmp";
        test::temp_dir gba, nds;
        ASSERT_EQ(convert(mode, in, gba / "o").status, 0);
        ASSERT_EQ(convert(std::string("--target=nds ") + mode, in, nds / "o").status, 0);
        const std::vector<fs::path> files = files_in(gba.path);
        ASSERT_EQ(files.size(), files_in(nds.path).size());
        for (const fs::path& f : files) {
            std::vector<std::uint8_t> bytes = test::read_file(nds.path / f.filename());
            // Sources name the console they are for.
            std::string text(bytes.begin(), bytes.end());
            if (const std::size_t at = text.find("Nintendo DS graphics"); at != std::string::npos)
                text.replace(at, 11, "GBA");
            EXPECT_EQ(test::read_file(f), std::vector<std::uint8_t>(text.begin(), text.end()))
                << f.filename();
        }
    }
    // Sprites are the GBA's objects.
    test::temp_dir gba, nds;
    const std::string sheet = images + "/sheet_pixelart.png";
    ASSERT_EQ(convert("-d --sprites=32x32 4 0", sheet, gba / "o").status, 0);
    ASSERT_EQ(convert("--target=nds -d --sprites=32x32 4 0", sheet, nds / "o").status, 0);
    for (const char* ext : {".gfx", ".map", ".pal"})
        EXPECT_EQ(test::read_file(gba / (std::string("o") + ext)),
                  test::read_file(nds / (std::string("o") + ext)));
}

struct pinned_run {
    const char* picture;
    const char* mode;
    const char* extension;
    std::uint64_t fnv1a;
};

// One run per console and layout, each file it writes; the emulator tests (tests/consoles) show
// that these bytes are what the consoles show.
const pinned_run pinned_runs[] = {
    {"screen24.bmp", "--target=snes -d 8 0", "gfx", 0x2ae73fad6104c245ull},
    {"screen24.bmp", "--target=snes -d 8 0", "map", 0x97391ce68048dee4ull},
    {"screen24.bmp", "--target=snes -d 8 0", "pal", 0x39e4f5360f75cb11ull},
    {"pixelart8.bmp", "--target=snes -r 8 4", "gfx", 0x6fd0005b50290817ull},
    {"pixelart8.bmp", "--target=snes -r 8 4", "pal", 0xe9b10c759df3e1daull},
    {"pixelart8.bmp", "--target=snes -d 1 256", "gfx", 0x34576bfa37d0a42dull},
    {"pixelart8.bmp", "--target=snes -d 1 256", "pal", 0x65ee32f9e7dc7dbcull},
    {"pixelart8.bmp", "--target=gbc -d 8 4", "gfx", 0xc1f286252cdddb41ull},
    {"pixelart8.bmp", "--target=gbc -d 8 4", "map", 0x115771369866c94full},
    {"pixelart8.bmp", "--target=gbc -d 8 4", "atr", 0x33ac4d1877a84573ull},
    {"pixelart8.bmp", "--target=gbc -d 8 4", "pal", 0xe9b10c759df3e1daull},
    {"pixelart8.bmp", "--target=gbc 8 4", "bmp", 0xe32d01c3d2093b3eull},
    {"screen24.bmp", "--target=pce -r 16 0", "gfx", 0x650c70499153bdc5ull},
    {"screen24.bmp", "--target=pce -r 16 0", "map", 0x6df562af9c75ecb5ull},
    {"screen24.bmp", "--target=pce -r 16 0", "pal", 0x22be8c57ea314672ull},
    {"screen24.bmp", "--target=pce 16 0", "bmp", 0x7c7a1ccfaa5a627cull},
    {"screen24.bmp", "--target=wsc -d --refine 16 0", "gfx", 0xd19c3dd98779b3c7ull},
    {"screen24.bmp", "--target=wsc -d --refine 16 0", "map", 0x5b9dc857be3891ccull},
    {"screen24.bmp", "--target=wsc -d --refine 16 0", "pal", 0xc6cff97201c27467ull},
    {"screen24.bmp", "--target=md -r --refine 4 0", "gfx", 0x670a599124677c0eull},
    {"screen24.bmp", "--target=md -r --refine 4 0", "map", 0x1fd6e0d1a5cc3e8dull},
    {"screen24.bmp", "--target=md -r --refine 4 0", "pal", 0xab7f99820b0d6145ull},
    {"screen24.bmp", "--target=md 4 16", "bmp", 0x56d73d822b35c603ull},
    {"screen24.bmp", "--target=nds -r 16 256", "gfx", 0x654c2d279e604babull},
    {"screen24.bmp", "--target=nds -r 16 256", "map", 0xd26706631c5847ddull},
    {"screen24.bmp", "--target=nds -r 16 256", "pal", 0x38657f62cafa2b4bull},
    {"screen24.bmp", "--target=nds 16 256", "bmp", 0xebad92ce8dde79a7ull},
};

TEST(targets, write_the_pinned_bytes_for_every_console) {
    test::temp_dir dir;
    std::string last_run;
    for (const pinned_run& c : pinned_runs) {
        const std::string run = std::string(c.picture) + " " + c.mode;
        if (run != last_run) {
            fs::remove_all(dir.path);
            fs::create_directories(dir.path);
            const test::run_outcome r = convert(c.mode, images + "/" + c.picture, dir / "out");
            ASSERT_EQ(r.status, 0) << run << r.output;
            last_run = run;
        }
        test::expect_pinned(run + " ." + c.extension,
                            test::fnv1a(test::read_file(dir / (std::string("out.") + c.extension))),
                            c.fnv1a);
    }
}

// The C sources of each console hold the bytes of its raw files: compiled by the host's C
// compiler, a program writes every array out as the console's memory takes it (the Mega Drive's
// words big-endian), and the bytes are compared.
TEST(targets, write_c_sources_that_hold_the_raw_bytes) {
    if (std::system("cc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cc: a C compiler";
    const struct {
        const char* mode;
        std::vector<const char*> arrays; // with the raw file of each
    } runs[] = {
        {"--target=snes -d 8 0", {"Tiles", "Map", "Pal"}},
        {"--target=gbc -d 8 4", {"Tiles", "Map", "Attr", "Pal"}},
        {"--target=md -d 4 0", {"Tiles", "Map", "Pal"}},
        {"--target=pce -d --first-palette=2 8 0", {"Tiles", "Map", "Pal"}},
    };
    const std::map<std::string, std::string> extension{
        {"Tiles", ".gfx"}, {"Map", ".map"}, {"Attr", ".atr"}, {"Pal", ".pal"}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.mode);
        test::temp_dir dir;
        const std::string in = images + "/pixelart8.bmp";
        ASSERT_EQ(convert(r.mode, in, dir / "raw").status, 0);
        ASSERT_EQ(convert(std::string("--format=c ") + r.mode, in, dir / "art").status, 0);
        const bool words = std::string(r.mode).find("md") != std::string::npos;
        std::ofstream main(dir / "main.c");
        main << "#include <stdio.h>\n#include \"art.h\"\nint main(void) {\n";
        for (const char* a : r.arrays) {
            main << "    { FILE* f = fopen(\"" << (dir / (std::string(a) + ".out"))
                 << "\", \"wb\");\n";
            if (words)
                main << "      for (unsigned i = 0; i < art" << a << "Len / 2; ++i) { "
                     << "fputc(art" << a << "[i] >> 8, f); fputc(art" << a << "[i] & 255, f); }\n";
            else
                main << "      fwrite(art" << a << ", 1, art" << a << "Len, f);\n";
            main << "      fclose(f); }\n";
        }
        main << "    return artTileCount > 0 ? 0 : 1;\n}\n";
        main.close();
        ASSERT_EQ(std::system(("cc -std=c99 -Wall -Wextra -Werror -o " + (dir / "dump") + " " +
                               (dir / "main.c") + " " + (dir / "art.c") + " && " + (dir / "dump"))
                                  .c_str()),
                  0);
        for (const char* a : r.arrays)
            EXPECT_EQ(test::read_file(dir / (std::string(a) + ".out")),
                      test::read_file(dir / ("raw" + extension.at(a))))
                << a;
    }
}

// Every console's .pal, given back with --palettes, converts the picture with the same palettes.
TEST(targets, read_back_their_own_palette_files) {
    const char* modes[] = {"--target=nds -d 16 0",   "--target=snes -d 8 4",
                           "--target=snes -d 1 200", "--target=gbc -d 8 4",
                           "--target=pce -d 16 0",   "--target=wsc -d --refine 6 16",
                           "--target=md -d 4 0",     "--target=nds -d 4 256"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        test::temp_dir dir;
        const std::string in = images + "/pixelart8.bmp";
        ASSERT_EQ(convert(mode, in, dir / "a").status, 0);
        ASSERT_EQ(
            convert(std::string(mode) + " --palettes=" + (dir / "a.pal"), in, dir / "b").status, 0);
        EXPECT_EQ(test::read_file(dir / "a.pal"), test::read_file(dir / "b.pal"));
    }
}

// A picture's levels as a console of `bits` shows them best (console_level), and what a
// preview shows, compared: the squared error at the console's levels.
std::uint64_t error_at_levels(const std::string& picture_file, const std::string& preview_file,
                              int bits) {
    const test::read_outcome picture = test::read_bytes(test::read_file(picture_file));
    const std::vector<std::uint8_t> preview = test::read_file(preview_file);
    const int width = static_cast<int>(test::le32(preview, 18)),
              height = static_cast<int>(test::le32(preview, 22));
    const BITMAPINFOHEADER& info = picture.image.info_header;
    const std::size_t stride = row_stride_for(info.biWidth, info.biBitCount);
    std::uint64_t error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Both bottom-up; the preview is the picture's top-left whole tiles.
            const int row = info.biHeight - height + y;
            const std::uint8_t* p =
                &picture.image.pixels[static_cast<std::size_t>(row) * stride +
                                      static_cast<std::size_t>(x) * (info.biBitCount / 8)];
            const std::size_t entry =
                54 +
                4 * std::size_t{
                        preview[test::le32(preview, 10) + static_cast<std::size_t>(y * width + x)]};
            for (int c = 0; c < 3; ++c) {
                const int d = console_level(static_cast<std::uint8_t>(p[c] >> 2), bits) -
                              (preview[entry + c] >> (8 - bits));
                error += static_cast<std::uint64_t>(d * d);
            }
        }
    return error;
}

// --refine lowers the error at the console's own levels, which its preview shows.
TEST(targets, refine_the_picture_at_the_consoles_levels) {
    const struct {
        const char* target;
        const char* counts;
        int bits;
    } runs[] = {{"md", "4 0", 3}, {"pce", "16 0", 3}, {"wsc", "16 0", 4}, {"gbc", "8 4", 5}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.target);
        test::temp_dir dir;
        const std::string in = images + "/screen24.bmp";
        const std::string mode = std::string("--target=") + r.target + " ";
        ASSERT_EQ(convert(mode + r.counts, in, dir / "plain").status, 0);
        ASSERT_EQ(convert(mode + "--refine " + r.counts, in, dir / "refined").status, 0);
        const std::uint64_t plain = error_at_levels(in, dir / "plain.bmp", r.bits);
        const std::uint64_t refined = error_at_levels(in, dir / "refined.bmp", r.bits);
        EXPECT_LT(refined, plain);
        EXPECT_LT(refined * 10, plain * 8) << "less than a 1 dB gain";
    }
}

// Art whose tiles, at a console's levels, hold few enough colors is shown exactly there with
// --refine, however many 6-bit colors it has: here each tile's 4 colors of 3 bits a channel
// come in shades of up to a quarter of a level either way.
TEST(targets, show_art_that_fits_the_consoles_levels_exactly) {
    const test::picture art = test::make_picture(64, 32, [](int x, int y) {
        const int tile = (y / 8) * 8 + x / 8, shade = (x * 7 + y * 3) % 17 - 8;
        const int level = ((x + y) % 4 + tile) % 8; // 4 of the 8 levels in each tile
        const auto at = [&](int l, int d) {
            return static_cast<std::uint8_t>(std::clamp(l * 255 / 7 + d, 0, 255));
        };
        return test::rgb8{at(level, shade), at((tile % 3) * 2 + 1, -shade),
                          at((level + 3) % 8, shade / 2)};
    });
    test::temp_dir dir;
    test::write_file(dir / "art.bmp", test::encode_bmp24(art));
    for (const char* target : {"md", "pce"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(
            convert(std::string("--target=") + target + " --refine 4 0", dir / "art.bmp", dir / "o")
                .status,
            0);
        EXPECT_EQ(error_at_levels(dir / "art.bmp", dir / "o.bmp", 3), 0u);
    }
}

} // namespace
} // namespace vardel
