/*
 * Checks that GBA, GIMP and JASC-PAL palette files give the same colors, and that a file which
 * cannot be used gives status 1 and an exact message. Most cases pass raw bytes through a helper
 * that writes them to a temporary file, reads that file back and gathers status, messages and
 * palettes in one result. Messages are compared whole, including the leading line break, so a
 * change of wording has to be made here too.
 */
#include "palette_file/palette_file.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardel {
namespace {

struct read_result {
    int status = 0;
    std::string messages;
    palette_file palettes;
};

// Each call overwrites the same in.pal, so one directory serves a whole loop of cases; `dir` must
// outlive the call.
read_result read(const test::temp_dir& dir, const std::string& bytes, int pal_cnt, int pal_slots) {
    test::write_file(dir / "in.pal", {bytes.begin(), bytes.end()});
    read_result r;
    std::ostringstream messages;
    r.status = read_palette_file(dir / "in.pal", pal_cnt, pal_slots, r.palettes, messages);
    r.messages = messages.str();
    return r;
}

// Two GBA colors, little-endian: red in bits 0-4, green in 5-9, blue in 10-14; bit 15 is
// nothing to the GBA.
const std::string two_gba_colors = {'\x1F', '\x7C', '\x41', '\x88'}; // 0x7C1F, 0x8841

TEST(read_palette_file, reads_every_format_as_the_same_colors) {
    test::temp_dir dir;
    // 0x7C1F: red 31, blue 31; 0x8841: red 1, green 2, blue 2. A GBA level c is 6-bit 2c.
    const palette gba = {{62, 0, 62}, {4, 4, 2}};
    // The same colors with 8-bit levels: 6-bit levels are the 8-bit ones shifted down by 2.
    const std::string gimp = "GIMP Palette\nName: two\nColumns: 2\n#\n"
                             "248   0 248\tMagenta\r\n  8  16  16 Dark blue\n";
    const std::string jasc = "JASC-PAL\r\n0100\r\n2\r\n248 0 248\r\n8 16 16\r\n";
    // Only the GBA bytes are expected to set gba_levels, though all three give equal colors. Text
    // rows are red, green, blue while color6 is blue, green, red: "8 16 16" shifts down to 2, 4, 4
    // and is stored as {4, 4, 2}.
    for (const auto& [bytes, gba_levels] :
         {std::pair{two_gba_colors, true}, std::pair{gimp, false}, std::pair{jasc, false}}) {
        const read_result r = read(dir, bytes, 1, 2);
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.messages, "");
        ASSERT_EQ(r.palettes.palette_set.size(), 1u);
        EXPECT_EQ(r.palettes.palette_set[0], gba);
        EXPECT_EQ(r.palettes.gba_levels, gba_levels);
    }
}

// A .pal written by -d pads each 4-bit palette to a bank of 16; the padding is dropped.
TEST(read_palette_file, takes_palettes_padded_to_banks_of_16) {
    test::temp_dir dir;
    std::string banks(2 * 2 * 16, '\0');
    // A bank is 16 colors of 2 bytes, so palette 1 starts at byte 32. Reading 3 slots from each
    // bank must skip 13 colors to reach it.
    banks[2 * 16] = '\x1F'; // palette 1, slot 0: red 31
    const read_result r = read(dir, banks, 2, 3);
    ASSERT_EQ(r.status, 0) << r.messages;
    ASSERT_EQ(r.palettes.palette_set.size(), 2u);
    EXPECT_EQ(r.palettes.palette_set[1], (palette{{0, 0, 62}, {}, {}}));
    EXPECT_EQ(r.palettes.palette_set[0], palette(3));
}

TEST(read_palette_file, names_what_the_file_holds_and_what_was_expected) {
    test::temp_dir dir;
    const std::string name = dir / "in.pal";
    // The padded alternative is named only for palettes of fewer than 16 colors, and a count of 1
    // takes the singular.
    const std::tuple<std::string, int, int, std::string> cases[] = {
        {two_gba_colors, 2, 16,
         " holds 2 colors (GBA .pal), expected 2 palettes of 16 colors (32)"},
        {two_gba_colors, 1, 3,
         " holds 2 colors (GBA .pal), expected 1 palette of 3 colors (3, or 16 padded to 16)"},
        {"GIMP Palette\n1 2 3\n", 1, 2,
         " holds 1 color (GIMP palette), expected 1 palette of 2 colors (2, or 16 padded to "
         "16)"},
    };
    for (const auto& [bytes, pal_cnt, pal_slots, message] : cases) {
        const read_result r = read(dir, bytes, pal_cnt, pal_slots);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.messages, "\nPalette file " + name + message);
    }
    // The GIMP file with "not a color" also holds too few colors, yet the broken line is what gets
    // reported. Lines count from 1 with the header included, and 300 is refused for exceeding 8
    // bits.
    const std::pair<std::string, std::string> broken[] = {
        {std::string(5, '\0'), " (GBA .pal): 5 bytes, not a whole number of 2-byte colors"},
        {"GIMP Palette\n1 2 3\nnot a color\n", " (GIMP palette): line 3 is not a color"},
        {"GIMP Palette\n1 2 300\n", " (GIMP palette): line 2 is not a color"},
        {"JASC-PAL\n0100\n3\n1 2 3\n",
         " (JASC-PAL palette): its count says 3 colors, and it holds 1"},
        {"JASC-PAL\n2\n1 2 3\n",
         " (JASC-PAL palette): no version 0100 and color count after its first line"},
    };
    for (const auto& [bytes, message] : broken) {
        const read_result r = read(dir, bytes, 1, 2);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.messages, "\nBroken palette file " + name + message);
    }
    // Calls the reader directly, because the helper would create the file first.
    read_result missing;
    std::ostringstream messages;
    EXPECT_EQ(read_palette_file(dir / "none.pal", 1, 2, missing.palettes, messages), 1);
    EXPECT_EQ(messages.str(), "\nPalette file not found: " + dir / "none.pal");
}

} // namespace
} // namespace vardel
