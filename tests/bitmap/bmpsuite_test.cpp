// Every file of the BMP conformance suite: the pictures a sound reader takes give the tiles of
// the same picture written canonically; the others fail with one clear message and write nothing.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "support/fixtures.h"
#include "tiles/tiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

struct suite_case {
    const char* file;          // under the suite folder
    const char* messages;      // all that the reader prints
    const char* twin;          // a reference suite file that shows the same picture, if one does
    std::uint64_t tiles_fnv1a; // of the 6-bit tiles; 0 for a file that is refused
    int transparent_pixels;    // of the tiles: alpha below 128
};

// Made by tests/bitmap/bmpsuite_table.py, a small decoder of its own written from the rules the
// reader follows (not from the reader), which also finds the twins by comparing pictures.
// Where the suite's own notes would refuse a file that these rules read, the decode was checked
// by hand: questionable/pal8os2v2*.bmp (64-byte header, no compression) show pal8-0.bmp, and
// bad/pal8badindex.bmp shows pal8.bmp with its 4793 pixels beyond the 101-entry table black.
// 32-bit files: the rgba32 ones show the word of their alpha mask transparent (looked at as a
// map of the alpha), whatever the width of each field; questionable/rgb32fakealpha.bmp, whose
// BI_RGB fourth bytes are not 0, is read with them as alpha (its lower half transparent), as
// image editors that store alpha in BI_RGB pictures mean it.
// The references are the two files of canonical layout (pal8-0.bmp, rgb24.bmp) and the plainest
// of the depths below 8 bits and of 16 bits (pal1, pal4, rgb16, rgb16-565). The decodes of the
// 1-, 4-bit and run-length files were compared with gdk-pixbuf's: the same in every pixel it
// draws, and the pixels that no code of a stream draws, which it leaves transparent, are index 0
// here. 16-bit levels differ from its by rounding (it shifts the bits up). The 2-bit files were
// looked at: they show the picture of pal8.bmp in four grays and four colors.
const suite_case suite_cases[] = {
    {"good/pal1.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x6f936c18f668d7d6ull, 0},
    {"good/pal1bg.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0xe1ea499819d03bfbull,
     0},
    {"good/pal1wb.bmp", "\nDimensions cropped to multiples of 8", "good/pal1.bmp",
     0x6f936c18f668d7d6ull, 0},
    {"good/pal4.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x29c402d5f9b63d2aull, 0},
    {"good/pal4gs.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x06f322da7eb2fa54ull,
     0},
    {"good/pal4rle.bmp", "\nDimensions cropped to multiples of 8", "good/pal4.bmp",
     0x29c402d5f9b63d2aull, 0},
    {"good/pal8-0.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x901b709534224ef7ull,
     0},
    {"good/pal8.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"good/pal8gs.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x4e6d72a8f59ef9d7ull,
     0},
    {"good/pal8nonsquare.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x0860ec2f21ce3a9dull, 0},
    {"good/pal8os2.bmp", "\nUnsupported bitmap header", nullptr, 0, 0},
    {"good/pal8rle.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"good/pal8topdown.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"good/pal8v4.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"good/pal8v5.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"good/pal8w124.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x2dac49718a78ac56ull,
     0},
    {"good/pal8w125.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x2dac49718a78ac56ull,
     0},
    {"good/pal8w126.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x2dac49718a78ac56ull,
     0},
    {"good/rgb16-565.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x119ff9a3bc530844ull,
     0},
    {"good/rgb16-565pal.bmp", "\nDimensions cropped to multiples of 8", "good/rgb16-565.bmp",
     0x119ff9a3bc530844ull, 0},
    {"good/rgb16.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0xee62bd8d41d27121ull, 0},
    {"good/rgb16bfdef.bmp", "\nDimensions cropped to multiples of 8", "good/rgb16.bmp",
     0xee62bd8d41d27121ull, 0},
    {"good/rgb24.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x67f9ff350084f7bfull, 0},
    {"good/rgb24pal.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"good/rgb32.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"good/rgb32bf.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"good/rgb32bfdef.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"questionable/pal1huffmsb.bmp", "\nCompressed bitmaps are not supported", nullptr, 0, 0},
    {"questionable/pal1p1.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x47d6b012b941a125ull, 0},
    {"questionable/pal2.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x6f3a777358333e66ull, 0},
    {"questionable/pal2color.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xabf114b2c26c9b28ull, 0},
    {"questionable/pal4rlecut.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x90e31a4c7cb4101dull, 0},
    {"questionable/pal4rletrns.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x517185a67c7f4b2aull, 0},
    {"questionable/pal8offs.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"questionable/pal8os2-hs.bmp", "\nUnsupported bitmap header", nullptr, 0, 0},
    {"questionable/pal8os2-sz.bmp", "\nUnsupported bitmap header", nullptr, 0, 0},
    {"questionable/pal8os2sp.bmp", "\nUnsupported bitmap header", nullptr, 0, 0},
    {"questionable/pal8os2v2-16.bmp", "\nUnsupported bitmap header", nullptr, 0, 0},
    {"questionable/pal8os2v2-40sz.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"questionable/pal8os2v2-sz.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"questionable/pal8os2v2.bmp", "\nDimensions cropped to multiples of 8", "good/pal8-0.bmp",
     0x901b709534224ef7ull, 0},
    {"questionable/pal8oversizepal.bmp", "\nDimensions cropped to multiples of 8",
     "good/pal8-0.bmp", 0x901b709534224ef7ull, 0},
    {"questionable/pal8rlecut.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xe670d923d7c46432ull, 0},
    {"questionable/pal8rletrns.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x49c50e831222c827ull, 0},
    {"questionable/rgb16-231.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x05c771484d958a37ull, 0},
    {"questionable/rgb16-3103.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x9801308ea2bc020full, 0},
    {"questionable/rgb16faketrns.bmp", "\nDimensions cropped to multiples of 8", "good/rgb16.bmp",
     0xee62bd8d41d27121ull, 0},
    {"questionable/rgb24jpeg.bmp", "\nNot an 8 or 24-bit BMP", nullptr, 0, 0},
    {"questionable/rgb24largepal.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgb24lprof.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgb24png.bmp", "\nNot an 8 or 24-bit BMP", nullptr, 0, 0},
    {"questionable/rgb24prof.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgb24prof2.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xb7cb51a7aac06531ull, 0},
    {"questionable/rgb24rle24.bmp", "\nCompressed bitmaps are not supported", nullptr, 0, 0},
    {"questionable/rgb32-111110.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgb32-7187.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgb32-xbgr.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgb32fakealpha.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x67f9ff350084f7bfull, 3840},
    {"questionable/rgb32h52.bmp", "\nDimensions cropped to multiples of 8", "good/rgb24.bmp",
     0x67f9ff350084f7bfull, 0},
    {"questionable/rgba16-1924.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xb1caa4db527ca130ull, 346},
    {"questionable/rgba16-4444.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x0a7d657a26c3c643ull, 346},
    {"questionable/rgba16-5551.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xee62bd8d41d27121ull, 416},
    {"questionable/rgba32-1.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xeca462ff5c5e01b9ull, 346},
    {"questionable/rgba32-1010102.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xeca462ff5c5e01b9ull, 345},
    {"questionable/rgba32-2.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xeca462ff5c5e01b9ull, 346},
    {"questionable/rgba32-61754.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xbf6218c5ba5abe59ull, 346},
    {"questionable/rgba32-81284.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xeca462ff5c5e01b9ull, 346},
    {"questionable/rgba32abf.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xeca462ff5c5e01b9ull, 346},
    {"questionable/rgba32h56.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0xeca462ff5c5e01b9ull, 346},
    {"questionable/rgba64.bmp", "\nNot an 8 or 24-bit BMP", nullptr, 0, 0},
    {"bad/badbitcount.bmp", "\nNot an 8 or 24-bit BMP", nullptr, 0, 0},
    {"bad/badbitssize.bmp", "\nDimensions cropped to multiples of 8", "good/pal1.bmp",
     0x6f936c18f668d7d6ull, 0},
    {"bad/baddens1.bmp", "\nDimensions cropped to multiples of 8", "good/pal1.bmp",
     0x6f936c18f668d7d6ull, 0},
    {"bad/baddens2.bmp", "\nDimensions cropped to multiples of 8", "good/pal1.bmp",
     0x6f936c18f668d7d6ull, 0},
    {"bad/badfilesize.bmp", "\nDimensions cropped to multiples of 8", "good/pal1.bmp",
     0x6f936c18f668d7d6ull, 0},
    {"bad/badheadersize.bmp", "\nDimensions cropped to multiples of 8", "good/pal1.bmp",
     0x6f936c18f668d7d6ull, 0},
    {"bad/badpalettesize.bmp", "\nDimensions cropped to multiples of 8\nFile is truncated", nullptr,
     0, 0},
    {"bad/badplanes.bmp", "\nBad number of bitmap planes", nullptr, 0, 0},
    {"bad/badrle.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x3642362f1e172ab2ull, 0},
    {"bad/badrle4.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0xab124cb7f8c6deaeull,
     0},
    {"bad/badrle4bis.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x7acc7c8b5c5060d3ull,
     0},
    {"bad/badrle4ter.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x69667ea3ae24728dull,
     0},
    {"bad/badrlebis.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0x47ac23e4f09211a5ull,
     0},
    {"bad/badrleter.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0xb5efca7d4aa1e35bull,
     0},
    {"bad/badwidth.bmp", "\nBad bitmap dimensions", nullptr, 0, 0},
    {"bad/pal8badindex.bmp", "\nDimensions cropped to multiples of 8", nullptr,
     0x433a14f4b7d83076ull, 0},
    {"bad/reallybig.bmp", "\nOut of memory", nullptr, 0, 0},
    {"bad/rgb16-880.bmp", "\nDimensions cropped to multiples of 8", nullptr, 0xaa623b866de488acull,
     0},
    {"bad/rletopdown.bmp", "\nCompressed bitmaps are not supported", nullptr, 0, 0},
    {"bad/shortfile.bmp", "\nDimensions cropped to multiples of 8\nFile is truncated", nullptr, 0,
     0},
    {"related/ba-bm.bmp", "\nNot a bitmap", nullptr, 0, 0},
};

// The folder comes from the build as a macro. Each test asserts that it exists before using it, so
// an absent suite gives one clear failure instead of an exception from the directory walk or a
// failure for every row.
const fs::path suite_dir = VARDEL_BMPSUITE_DIR;

// Holds the cut tiles instead of the image, since files with different headers, depths or row
// orders can be compared only once they are reduced to tiles.
struct read_outcome {
    int status = 0;
    std::string messages;
    std::vector<tile_pixels> tiles;
    int transparent_pixels = 0;
};

// Takes a name relative to the suite folder, as the table writes it, and runs the reader and then
// both cutting functions on what it gave.
read_outcome read_suite_file(const std::string& name) {
    read_outcome r;
    bitmap image;
    std::ostringstream messages;
    r.status = read_bitmap((suite_dir / name).string(), image, messages);
    r.messages = messages.str();
    // A refused file leaves `tiles` empty and the count at 0; the image is not cut, as only status
    // 0 says that it holds a picture.
    if (r.status != 0) return r;
    r.tiles = cut_tiles(image.pixels, image.info_header, image.color_table);
    // The empty last argument is the absent color key, so alpha alone can make a pixel transparent
    // here. When no pixel is, the list of masks is empty, the loop does not run and the count
    // stays 0. Each set bit is one transparent pixel, which makes the sum of the bit counts the
    // number of pixels.
    for (const tile_mask m : cut_tile_masks(image.pixels, image.info_header, image.color_table, {}))
        r.transparent_pixels += std::popcount(m);
    return r;
}

// Folds the tiles into one number that the table can hold: tile by tile, pixel by pixel, and blue,
// green, red within a pixel. The stored hashes depend on this order, so changing it means making
// the table anew. Masks do not enter the hash, which is why transparent pixels are counted apart.
std::uint64_t tiles_fnv1a(const std::vector<tile_pixels>& tiles) {
    // The usual start value of 64-bit FNV-1a. An empty list of tiles would return it unchanged.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const tile_pixels& tile : tiles)
        for (const color6 c : tile)
            for (const std::uint8_t level : {c.blue, c.green, c.red})
                h = (h ^ level) * 0x100000001b3ull;
    return h;
}

// Finds the row by its exact name, folder included. The pointer goes into the static table and
// stays valid; nullptr means that the file has no row.
const suite_case* case_for(const std::string& name) {
    for (const suite_case& c : suite_cases)
        if (name == c.file) return &c;
    return nullptr;
}

// Checks the table against the folders in both directions. Each file must find a row, and the two
// counts must be equal; as file names are distinct, equal counts then leave no row without a file
// and no row written twice.
TEST(bmpsuite, every_file_has_its_outcome) {
    ASSERT_TRUE(fs::exists(suite_dir)) << "the conformance suite is missing: " << suite_dir;
    std::size_t files = 0;
    for (const char* folder : {"good", "questionable", "bad", "related"}) {
        // The walk does not go down into subfolders, but it would count one as an entry. The order
        // of entries is unspecified, and nothing here depends on it.
        for (const fs::directory_entry& entry : fs::directory_iterator(suite_dir / folder)) {
            ++files;
            // Joined with a plain slash to match the spelling of the table, such as
            // "good/pal8.bmp".
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            EXPECT_NE(case_for(name), nullptr) << name << " is not in the table";
        }
    }
    // Catches what the loop cannot see: a row whose file is gone finds no entry to complain about,
    // but makes the table longer than the folders.
    EXPECT_EQ(files, std::size(suite_cases));
}

// Tests the reader and the tile cutting without the rest of the program. The hash ties each
// picture to the table, and the twin ties it to a second file that goes through the same reader.
TEST(bmpsuite, reads_the_picture_of_every_file_it_takes) {
    ASSERT_TRUE(fs::exists(suite_dir)) << "the conformance suite is missing: " << suite_dir;
    for (const suite_case& c : suite_cases) {
        SCOPED_TRACE(c.file);
        const read_outcome r = read_suite_file(c.file);
        // Compared before the branch below, so that refused files have their text checked too. The
        // match is exact, line breaks included: bad/badpalettesize.bmp has to print the cropping
        // line and then the truncation line.
        EXPECT_EQ(r.messages, c.messages);
        if (c.tiles_fnv1a == 0) {
            EXPECT_EQ(r.status, 1);
            continue;
        }
        // An assertion ends the whole test, not just this turn of the loop, so the rows after a
        // file that is wrongly refused go unchecked. The expectations around it let the loop go
        // on.
        ASSERT_EQ(r.status, 0);
        EXPECT_FALSE(r.tiles.empty());
        EXPECT_EQ(tiles_fnv1a(r.tiles), c.tiles_fnv1a);
        EXPECT_EQ(r.transparent_pixels, c.transparent_pixels);
        // Compares the tiles themselves, so a difference is found even if two hashes were to
        // collide. The twin is read again for each row that names it; its transparent pixels are
        // not compared.
        if (c.twin != nullptr) {
            EXPECT_EQ(r.tiles, read_suite_file(c.twin).tiles);
        }
    }
}

// The whole program on every file: a picture it takes gives exactly the files of its canonical
// twin; a file it refuses leaves the folder empty.
TEST(bmpsuite, runs_on_every_file_without_harm) {
    ASSERT_TRUE(fs::exists(suite_dir)) << "the conformance suite is missing: " << suite_dir;
    // Declared before the lambda and the loop, so that the folder outlives every run that writes
    // into it.
    test::temp_dir dir;
    // Runs the program in this process with the same options for each file, so a difference in
    // output can come only from the input. `out` is a path without extension; the program's files
    // are looked for under that stem with .gfx, .map and .pal added.
    const auto run = [&](const std::string& file, const std::string& out) {
        const std::string in = (suite_dir / file).string();
        // The views point into `in` and `out`, so both strings must live until run_vardel returns.
        // A temporary string in this list would be gone before the call.
        const std::string_view args[] = {"-r", "16", "0", in, out};
        std::ostringstream messages;
        const int status = run_vardel(args, messages);
        return std::pair{status, messages.str()};
    };
    for (const suite_case& c : suite_cases) {
        SCOPED_TRACE(c.file);
        // Each suite file gets a folder of its own, such as good/pal8 for good/pal8.bmp. Sharing
        // one would spoil the emptiness check, since a file left by an earlier row would look like
        // output of this one.
        const fs::path folder = dir.path / fs::path(c.file).replace_extension();
        // Made before the run, because fs::is_empty throws on a path that does not exist.
        fs::create_directories(folder);
        const auto [status, messages] = run(c.file, (folder / "out").string());
        // The same text as the reader alone prints, so the program must add no message of its own
        // under these options, whether it succeeds or fails.
        EXPECT_EQ(messages, c.messages);
        if (c.tiles_fnv1a == 0) {
            EXPECT_EQ(status, 1);
            // Any entry counts, so an output that was begun and then abandoned fails here as well.
            EXPECT_TRUE(fs::is_empty(folder));
            continue;
        }
        EXPECT_EQ(status, 0);
        // Without a twin there is nothing to compare the files with; such a row checks the
        // messages and the status only.
        if (c.twin == nullptr) continue;
        // The twin writes into the same folder under another stem, so that both sets of files
        // exist side by side. Its run must succeed, or the comparison below would have nothing to
        // hold the output against.
        ASSERT_EQ(run(c.twin, (folder / "twin").string()).first, 0);
        // Both files of a pair must have the same content. The extension is added to the failure
        // text, since the trace names only the suite file.
        for (const char* ext : {".gfx", ".map", ".pal"})
            EXPECT_EQ(test::read_file(folder / (std::string("out") + ext)),
                      test::read_file(folder / (std::string("twin") + ext)))
                << ext;
    }
}

} // namespace
} // namespace vardel
