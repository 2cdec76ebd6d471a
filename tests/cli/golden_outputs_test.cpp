// Whole runs on real pictures, each output file pinned by its hash: any differing byte changes
// one. The pins were first checked against another implementation of the same conversion.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardel {
namespace {

// One row stands for one output file, not for one run: picture and mode together name the run, and
// extension picks which of its files is hashed. A run with -r takes three rows, for gfx, map and
// pal; one without it takes a single bmp row.
struct golden_case {
    const char* picture; // in the shared test pictures
    const char* mode;    // the arguments before the file names
    const char* extension;
    std::uint64_t fnv1a; // 64-bit FNV-1a of the whole output file
};

// Rows of the same run stay next to each other, because the test converts again whenever picture
// or mode changes from the row before. The nine screen24 rows need five runs this way; scattered
// rows would still pass, but would repeat conversions.
const golden_case golden_cases[] = {
    {"screen24", "16 0", "bmp", 0x23bf96483c7300c5ull},
    {"screen24", "-r 16 0", "gfx", 0x8d3c08eec0160c02ull},
    {"screen24", "-r 16 0", "map", 0xd26706631c5847ddull},
    {"screen24", "-r 16 0", "pal", 0x4292d621db8a08bfull},
    {"screen24", "1 256", "bmp", 0xcbd980a2e508ccfaull},
    {"screen24", "-r 3 5", "gfx", 0x8894bd45a8b69c6cull},
    {"screen24", "-r 3 5", "map", 0xdb916c0a3689642dull},
    {"screen24", "-r 3 5", "pal", 0x9576678292c6ec2eull},
    {"screen24", "4 16", "bmp", 0x57ac27e9da9da593ull},
    {"screen8", "16 0", "bmp", 0xd33a32a7146fca36ull},
    {"screen8", "-r 16 0", "gfx", 0x394adcc74ddc145eull},
    {"screen8", "-r 16 0", "map", 0x1354e736b64ab07dull},
    {"screen8", "-r 16 0", "pal", 0x51e8cc5336d126c4ull},
    {"screen8", "1 256", "bmp", 0xb04ceac0b4901204ull},
    {"screen8", "-r 4 16", "gfx", 0xab8ce669ee962184ull},
    {"screen8", "-r 4 16", "map", 0xc3588b2d1f33b40dull},
    {"screen8", "-r 4 16", "pal", 0x6a9fe17a4dde76abull},
    {"pixelart8", "16 0", "bmp", 0x3826031565696d6cull},
    {"pixelart8", "-r 16 0", "gfx", 0x2fb5258bfc09128bull},
    {"pixelart8", "-r 16 0", "map", 0x9410ea577bbf9ccdull},
    {"pixelart8", "-r 16 0", "pal", 0xfdfd68a05633bc64ull},
    {"pixelart8", "1 256", "bmp", 0xecfd97c0f8d91395ull},
    {"pixelart8", "-r 3 5", "gfx", 0x6dc673c3eaea1b9aull},
    {"pixelart8", "-r 3 5", "map", 0xe64ab9fabab4ee5dull},
    {"pixelart8", "-r 3 5", "pal", 0x0b03e22ec244bcb1ull},
    {"odd_size", "16 0", "bmp", 0x693439f6c628a5e4ull},
    {"odd_size", "-r 16 0", "gfx", 0x976eb64b40ca7018ull},
    {"odd_size", "-r 16 0", "map", 0xf695c48e88137e7cull},
    {"odd_size", "-r 16 0", "pal", 0xae266b7a9ad02a8eull},
    {"odd_size", "1 256", "bmp", 0x751b54f00f6bf7f7ull},
    {"odd_size", "4 16", "bmp", 0x9fcdaf7257f336c3ull},
    {"photo512", "16 0", "bmp", 0x2aa24f11594deea5ull},
    {"photo512", "-r 4 16", "gfx", 0xa8ad57831679eb0full},
    {"photo512", "-r 4 16", "map", 0x0bead80079cffa65ull},
    {"photo512", "-r 4 16", "pal", 0x88a3d6fc928a4798ull},
    {"photo512", "-r 2 0", "gfx", 0x17a15d5b8d4e0611ull},
    {"photo512", "-r 2 0", "map", 0x304b85a0a9549a75ull},
    {"photo512", "-r 2 0", "pal", 0x61df58bb99f07319ull},
    {"photo512", "1 64", "bmp", 0xf5d814d70fd17e82ull},
};

TEST(golden_outputs, write_the_pinned_bytes) {
    const std::filesystem::path images = VARDEL_IMAGES_DIR;
    ASSERT_TRUE(std::filesystem::exists(images)) << "the test pictures are missing: " << images;
    test::temp_dir dir;
    // Starts empty, which no run name can equal, as each holds at least the space between picture
    // and mode; so the first row always converts.
    std::string last_run;
    for (const golden_case& c : golden_cases) {
        const std::string run = std::string(c.picture) + " " + c.mode;
        if (run != last_run) { // the cases of one run follow each other
            std::vector<std::string> args;
            std::istringstream mode(c.mode);
            for (std::string word; mode >> word;) args.push_back(word);
            args.push_back((images / (std::string(c.picture) + ".bmp")).string());
            args.push_back(dir / "out");
            // The views point into the strings of args, so args must be complete before this line
            // and outlive the call; a later push_back could move the strings and leave the views
            // dangling.
            const std::vector<std::string_view> views(args.begin(), args.end());
            std::ostringstream messages;
            // A failed run ends the whole test: going on would hash whatever an earlier run left
            // under the same output name.
            ASSERT_EQ(run_vardel(views, messages), 0) << run << messages.str();
            last_run = run;
        }
        // All runs write to the same "out" and nothing here clears the folder between them, so a
        // row may only name an extension that its own run writes. Otherwise it could read a file
        // of an earlier run.
        test::expect_pinned(run + " ." + c.extension,
                            test::fnv1a(test::read_file(dir / (std::string("out.") + c.extension))),
                            c.fnv1a);
    }
}

} // namespace
} // namespace vardel
