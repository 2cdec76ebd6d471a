// Sheets of sprites from the command line to what the GBA's objects show: one palette per frame,
// slot 0 for the transparent pixels alone, the frame table, the sources, and the refusals.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const fs::path images = VARDEL_IMAGES_DIR;

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The transparent pixels of a picture file (alpha below 128), row-major from the top, and its
// width.
std::vector<bool> read_clear_pixels(const fs::path& file, int& width) {
    const test::read_outcome r = test::read_bytes(test::read_file(file));
    const BITMAPINFOHEADER& ih = r.image.info_header;
    width = ih.biWidth;
    std::vector<bool> clear;
    for (int y = 0; y < ih.biHeight; ++y)
        for (int x = 0; x < ih.biWidth; ++x) {
            const std::size_t row = static_cast<std::size_t>(ih.biHeight - 1 - y) *
                                    static_cast<std::size_t>(ih.biWidth) * 4;
            clear.push_back(ih.biBitCount == 32 &&
                            r.image.pixels.at(row + static_cast<std::size_t>(x) * 4 + 3) < 128);
        }
    return clear;
}

// What the GBA's objects show of -r or -d output, loaded as a program loads it: the tiles from
// object tile `first_tile` in 32-byte numbers, the palettes from bank `first_bank` (a 4-bit
// palette takes a bank of 16 entries, an 8-bit one the whole table), and each frame, where it lies
// on the sheet, drawn from its table entry: first tile in bits 0-9, mirrored by bits 10 and 11,
// bank in bits 12-15. Groups are banks here.
test::decoded_output show_objects(const std::string& out, int frames_x, int frames_y, int width,
                                  int height, int bpp, int first_tile = 0, int first_bank = 0) {
    const std::vector<std::uint8_t> gfx = test::read_file(out + ".gfx");
    const std::vector<std::uint8_t> table = test::read_file(out + ".map");
    const std::vector<std::uint8_t> pal = test::read_file(out + ".pal");
    std::vector<std::uint8_t> tiles(32 * 1024, 0), palettes(512, 0);
    std::copy(gfx.begin(), gfx.end(), tiles.begin() + 32 * first_tile);
    std::copy(pal.begin(), pal.end(), palettes.begin() + 32 * first_bank);
    test::decoded_output d;
    d.width = frames_x * width;
    d.height = frames_y * height;
    d.groups.resize(static_cast<std::size_t>(d.width * d.height));
    d.slots = std::vector<int>(d.groups.size());
    d.colors = std::vector<std::uint32_t>(d.groups.size());
    for (int f = 0; f < frames_x * frames_y; ++f) {
        const std::uint32_t entry = test::le16(table, 2 * static_cast<std::size_t>(f));
        const bool h = (entry & 0x400) != 0, v = (entry & 0x800) != 0;
        const int bank = bpp == 4 ? static_cast<int>(entry >> 12) : 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int sx = h ? width - 1 - x : x, sy = v ? height - 1 - y : y;
                const std::size_t tile = (entry & 0x3FF) * 32u +
                                         static_cast<std::size_t>((sy / 8) * (width / 8) + sx / 8) *
                                             static_cast<std::size_t>(8 * bpp);
                const std::size_t at = static_cast<std::size_t>((sy % 8) * 8 + sx % 8);
                const int slot = bpp == 8 ? tiles.at(tile + at)
                                          : (tiles.at(tile + at / 2) >> (4 * (at % 2))) & 15;
                const std::size_t entry_at = 2 * static_cast<std::size_t>(bank * 16 + slot);
                const std::size_t i = static_cast<std::size_t>(
                    ((f / frames_x) * height + y) * d.width + (f % frames_x) * width + x);
                d.groups[i] = bank;
                d.slots[i] = slot;
                d.colors[i] = test::le16(palettes, entry_at) & 0x7FFF;
            }
    }
    return d;
}

// The width x height pixels of a sheet from (left, top), with their alpha, as a 32-bit bitmap:
// a part small enough for the refinement under the sanitizers.
void write_part_of_sheet(const fs::path& sheet, int left, int top, int width, int height,
                         const fs::path& part) {
    const test::read_outcome r = test::read_bytes(test::read_file(sheet));
    const BITMAPINFOHEADER& ih = r.image.info_header;
    test::picture p{width, height, {}};
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* at = r.image.pixels.data() +
                                     static_cast<std::size_t>(ih.biHeight - 1 - top - y) *
                                         static_cast<std::size_t>(ih.biWidth) * 4 +
                                     static_cast<std::size_t>(left + x) * 4;
            p.pixels.push_back({at[0], at[1], at[2]});
            alpha.push_back(at[3]);
        }
    test::write_file(part, test::encode_bmp32(p, alpha));
}

struct sheet_case {
    const char* what;
    std::string sheet;                // in the bundled pictures, or a path of its own
    const char* mode;                 // -r or -d
    std::vector<std::string> options; // the conversion, ending with pal_cnt pal_size
    int width, height, bpp;
};

// Every frame's pixels take one palette, every transparent pixel slot 0 and no opaque one, and
// the objects show what the preview shows: case `c` converted in `dir`.
void expect_objects_as_previewed(const sheet_case& c, const test::temp_dir& dir) {
    SCOPED_TRACE(c.what);
    int sheet_width = 0;
    const std::vector<bool> clear = read_clear_pixels(images / c.sheet, sheet_width);
    const int pal_slots = slots_for_pal_size(std::stoi(c.options.back()));
    const test::run_outcome preview =
        test::run_in_process(with(c.options, {(images / c.sheet).string(), dir / "p"}));
    ASSERT_EQ(preview.status, 0) << preview.output;
    const test::decoded_output shown =
        test::decode_output_bmp(test::read_file(dir / "p.bmp"), pal_slots);
    const int frames_x = shown.width / c.width, frames_y = shown.height / c.height;
    const test::run_outcome r = test::run_in_process(
        with({c.mode}, with(c.options, {(images / c.sheet).string(), dir / "o"})));
    ASSERT_EQ(r.status, 0) << r.output;
    const test::decoded_output objects =
        show_objects(dir / "o", frames_x, frames_y, c.width, c.height, c.bpp);
    ASSERT_EQ(objects.colors.size(), shown.colors.size());
    std::vector<int> frame_group(static_cast<std::size_t>(frames_x * frames_y), -1);
    for (std::size_t i = 0; i < shown.colors.size(); ++i) {
        const int x = static_cast<int>(i) % shown.width, y = static_cast<int>(i) / shown.width;
        const std::size_t f = static_cast<std::size_t>((y / c.height) * frames_x + x / c.width);
        if (frame_group[f] < 0) frame_group[f] = shown.groups[i];
        ASSERT_EQ(shown.groups[i], frame_group[f]) << "frame " << f << " at " << x << "," << y;
        const bool transparent = clear.at(static_cast<std::size_t>(y * sheet_width + x));
        ASSERT_EQ(shown.slots[i] == 0, transparent) << x << "," << y;
        ASSERT_EQ(objects.slots[i], shown.slots[i]) << x << "," << y;
        if (c.bpp == 4) {
            ASSERT_EQ(objects.groups[i], shown.groups[i]) << x << "," << y;
        }
        if (!transparent) {
            ASSERT_EQ(objects.colors[i], shown.colors[i]) << x << "," << y;
        }
    }
}

// The palettes of the photograph's sheet in `dir`, given as --palettes.
std::string write_fixed_palettes(const test::temp_dir& dir) {
    const test::run_outcome r = test::run_in_process(
        {"-r", "--sprites=64x64", "4", "0", (images / "sheet_photo.png").string(), dir / "fixed"});
    EXPECT_EQ(r.status, 0) << r.output;
    return "--palettes=" + (dir / "fixed.pal");
}

// In every layout and dithering, with -r and -d, and with fixed palettes that the frames choose
// among.
TEST(sprites, every_frame_takes_one_palette_and_slot_0_only_where_transparent) {
    test::temp_dir dir;
    const std::string fixed = write_fixed_palettes(dir);
    const std::vector<sheet_case> cases = {
        {"photo 4 0", "sheet_photo.png", "-r", {"--sprites=64x64", "4", "0"}, 64, 64, 4},
        {"photo 8 slots ordered",
         "sheet_photo.png",
         "-d",
         {"--sprites=32x64", "--dither=ordered", "5", "8"},
         32,
         64,
         4},
        {"photo 256 colors", "sheet_photo.png", "-r", {"--sprites=64x32", "1", "256"}, 64, 32, 8},
        {"pixel art no dither",
         "sheet_pixelart.png",
         "-d",
         {"--dither=none", "--sprites=8x32", "2", "16"},
         8,
         32,
         4},
        {"photo fixed palettes",
         "sheet_photo.png",
         "-d",
         {fixed, "--sprites=16x16", "4", "0"},
         16,
         16,
         4},
    };
    for (const sheet_case& c : cases) expect_objects_as_previewed(c, dir);
}

// The same with --refine, which moves whole frames; the photograph's refined on a part of its
// sheet, the refinement taking as long on a small sheet as on a large one.
TEST(sprites, refined_frames_take_one_palette_and_slot_0_only_where_transparent) {
    test::temp_dir dir;
    const std::string fixed = write_fixed_palettes(dir);
    write_part_of_sheet(images / "sheet_photo.png", 16, 16, 32, 32, dir / "photo_part.bmp");
    const std::string part = dir / "photo_part.bmp";
    const std::vector<sheet_case> cases = {
        {"photo refined", part, "-d", {"--sprites=16x16", "--refine", "3", "0"}, 16, 16, 4},
        {"photo 100 colors refined",
         part,
         "-d",
         {"--sprites=16x8", "--refine", "1", "100"},
         16,
         8,
         8},
        {"pixel art refined",
         "sheet_pixelart.png",
         "-r",
         {"--sprites=32x16", "--refine", "4", "0"},
         32,
         16,
         4},
        {"photo fixed palettes refined",
         part,
         "-r",
         {fixed, "--refine", "--sprites=16x8", "4", "0"},
         16,
         8,
         4},
    };
    for (const sheet_case& c : cases) expect_objects_as_previewed(c, dir);
}

// Pixel art whose frames each fit a palette is shown exactly with --refine, and -d stores the
// frames that repeat others, mirrored or not, once: the sheet's last four frames. Its palettes,
// given back with --palettes, show it exactly again, a palette to a frame.
TEST(sprites, refine_shows_frames_that_fit_exactly_and_d_stores_repeats_once) {
    test::temp_dir dir;
    const std::string sheet = (images / "sheet_pixelart.png").string();
    const test::run_outcome r =
        test::run_in_process({"-d", "--refine", "--sprites=32x32", "4", "0", sheet, dir / "o"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(test::read_file(dir / "o.gfx").size(), 4u * 16 * 32);
    const test::decoded_output objects = show_objects(dir / "o", 4, 2, 32, 32, 4);
    const test::read_outcome source = test::read_bytes(test::read_file(sheet));
    const BITMAPINFOHEADER& ih = source.image.info_header;
    ASSERT_EQ(ih.biWidth, objects.width);
    ASSERT_EQ(ih.biBitCount, 32);
    for (int y = 0; y < ih.biHeight; ++y)
        for (int x = 0; x < ih.biWidth; ++x) {
            const std::uint8_t* p = source.image.pixels.data() +
                                    static_cast<std::size_t>(ih.biHeight - 1 - y) * 4 * 128 +
                                    static_cast<std::size_t>(x) * 4;
            if (p[3] < 128) continue;
            const std::uint32_t gba = static_cast<std::uint32_t>(p[0] >> 3) << 10 |
                                      static_cast<std::uint32_t>(p[1] >> 3) << 5 | (p[2] >> 3);
            ASSERT_EQ(objects.colors[static_cast<std::size_t>(y * 128 + x)], gba) << x << "," << y;
        }
    const test::run_outcome fixed = test::run_in_process(
        {"-d", "--palettes=" + (dir / "o.pal"), "--sprites=32x32", "4", "0", sheet, dir / "f"});
    ASSERT_EQ(fixed.status, 0) << fixed.output;
    EXPECT_EQ(show_objects(dir / "f", 4, 2, 32, 32, 4).colors, objects.colors);
}

// Banks from --first-palette and tiles from --first-tile, in the table as in the preview.
TEST(sprites, number_banks_and_tiles_from_the_first_ones) {
    test::temp_dir dir;
    const std::string sheet = (images / "sheet_photo.png").string();
    for (const char* mode : {"-r", "-b"}) {
        const test::run_outcome r =
            test::run_in_process({mode, "--sprites=64x64", "--first-palette=13", "--first-tile=500",
                                  "3", "0", sheet, dir / "o"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    const test::decoded_output objects = show_objects(dir / "o", 4, 2, 64, 64, 4, 500, 13);
    const test::decoded_output shown = test::decode_output_bmp(test::read_file(dir / "o.bmp"), 16);
    EXPECT_EQ(objects.colors, shown.colors);
    EXPECT_EQ(objects.groups, shown.groups);
    for (const int bank : objects.groups) ASSERT_GE(bank, 13);
    EXPECT_EQ(test::le16(test::read_file(dir / "o.map"), 2) & 0x3FF, 564u);
}

// The largest sheet that objects can number: 512 tiles of 8 bits from tile 0.
TEST(sprites, fill_object_tile_memory_to_its_last_tile) {
    test::temp_dir dir;
    const std::string photo = (images / "sheet_photo.png").string();
    EXPECT_EQ(test::run_in_process({"-r", "--sprites=64x64", "1", "256", photo, dir / "o"}).status,
              0);
}

// A sheet not a multiple of its frames keeps the whole frames from its top-left, saying so.
TEST(sprites, crop_the_sheet_to_whole_frames_with_a_notice) {
    test::temp_dir dir;
    const test::run_outcome r = test::run_in_process(
        {"--sprites=32x16", "4", "0", (images / "odd_size.bmp").string(), dir / "o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.output,
        "\nDimensions cropped to multiples of 8\nDimensions cropped to whole frames of 32x16");
    const std::vector<std::uint8_t> bmp = test::read_file(dir / "o.bmp");
    EXPECT_EQ(test::le32(bmp, 18), 224u); // 7 frames of the 248 pixels left
    EXPECT_EQ(test::le32(bmp, 22), 160u); // 10 of the 168
    // A sheet of whole frames says nothing.
    EXPECT_EQ(test::run_in_process(
                  {"--sprites=64x32", "4", "0", (images / "sheet_photo.png").string(), dir / "o"})
                  .output,
              "");
}

// The sources name the tiles, the frame table and the palettes, with the counts of the frames;
// LZ77 packs the tiles alone, the table staying plain for the program to read.
TEST(sprites, write_sources_with_the_frame_counts) {
    test::temp_dir dir;
    const std::string sheet = (images / "sheet_pixelart.png").string();
    const test::run_outcome r = test::run_in_process(
        {"-d", "--format=c", "--compress=lz77", "--sprites=16x32", "4", "0", sheet, dir / "hero"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::uint8_t> bytes = test::read_file(dir / "hero.h");
    const std::string header(bytes.begin(), bytes.end());
    for (const char* line :
         {"#define heroFrameCount 16 ", "#define heroFrameWidth 16 ", "#define heroFrameHeight 32 ",
          "#define heroTilesPerFrame 8 ", "#define heroFramesPerRow 8 ", "#define heroObjShape 2 ",
          "#define heroObjSize 2 ", "#define heroBpp 4 ", "#define heroLz77 1 ",
          "#define heroFramesLen 32 ", "extern const unsigned short heroFrames[16];",
          "extern const unsigned int heroTiles[", "extern const unsigned short heroPal[64];"})
        EXPECT_NE(header.find(line), std::string::npos) << line;
    EXPECT_EQ(header.find("Map"), std::string::npos);
}

} // namespace
} // namespace vardel
