#include "palette_file/palette_file.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    // Editors on Windows may begin UTF-8 text with a byte-order mark.
    const std::string mark = "\xEF\xBB\xBF";
    for (const auto& [bytes, gba_levels] :
         {std::pair{two_gba_colors, true}, std::pair{gimp, false}, std::pair{jasc, false},
          std::pair{mark + gimp, false}, std::pair{mark + jasc, false}}) {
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

// `text` in UTF-16 with its byte-order mark, least significant byte first or last.
std::string utf16_of(const std::string& text, bool little_endian) {
    std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : text) bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
    return bytes;
}

// A byte-order mark makes text only where a text palette's first line follows it: a .pal may
// begin with the same bytes as colors. UTF-16 text palettes are refused, saying what to do.
TEST(read_palette_file, knows_text_by_its_first_line_after_a_byte_order_mark) {
    test::temp_dir dir;
    // 0xBBEF, 0x7FBF and 0xFEFF, 0x001F as GBA colors.
    const std::pair<std::string, palette> gba_files[] = {
        {"\xEF\xBB\xBF\x7F", {{28, 62, 30}, {62, 58, 62}}},
        {{"\xFF\xFE\x1F\x00", 4}, {{62, 46, 62}, {0, 0, 62}}},
    };
    for (const auto& [bytes, colors] : gba_files) {
        const read_result r = read(dir, bytes, 1, 2);
        ASSERT_EQ(r.status, 0) << r.messages;
        EXPECT_EQ(r.palettes.palette_set, std::vector<palette>{colors});
        EXPECT_TRUE(r.palettes.gba_levels);
    }
    const std::pair<std::string, const char*> text_files[] = {
        {"GIMP Palette\r\n248 0 248\r\n8 16 16\r\n", "GIMP palette"},
        {"JASC-PAL\n0100\n2\n248 0 248\n8 16 16\n", "JASC-PAL palette"},
    };
    for (const auto& [text, format] : text_files) {
        for (const bool little_endian : {true, false}) {
            const read_result r = read(dir, utf16_of(text, little_endian), 1, 2);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.messages, "\nPalette file " + dir / "in.pal" + " is a " + format +
                                      " in UTF-16: save it as UTF-8");
        }
    }
}

read_result read_path(const std::string& path) {
    read_result r;
    std::ostringstream messages;
    r.status = read_palette_file(path, 1, 2, r.palettes, messages);
    r.messages = messages.str();
    return r;
}

// A folder or a device holds no palette; a FIFO would keep the run waiting for a writer. Each
// is named for what it is, before it is read.
TEST(read_palette_file, says_what_stands_at_a_path_that_is_no_file) {
    test::temp_dir dir;
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("folder", dir / "to_folder");
    std::filesystem::create_symlink("/dev/zero", dir / "to_zero");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A writer that waits for a reader of the FIFO and then gives it two colors: a reader that
    // opened it would take them as a palette.
    std::thread writer([&] {
        const int fd = open((dir / "fifo").c_str(), O_WRONLY);
        if (fd < 0) return;
        EXPECT_EQ(write(fd, two_gba_colors.data(), two_gba_colors.size()), 4);
        close(fd);
    });
    const std::pair<std::string, std::string> cases[] = {
        {dir / "folder", " is a folder, not a file"},
        {dir / "to_folder", " is a folder, not a file"},
        {"/dev/null", " is a device, not a file"},
        {"/dev/zero", " is a device, not a file"},
        {dir / "to_zero", " is a device, not a file"},
        {dir / "fifo", " is a FIFO, not a file"},
    };
    for (const auto& [path, message] : cases) {
        const read_result r = read_path(path);
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.messages, "\nPalette file " + path + message);
    }
    // Let the writer go: its two colors wait in the FIFO until both ends are closed.
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(reader);
}

// Permissions bind other users than the superuser: the checks run as one.
TEST(read_palette_file, says_when_it_may_not_read_the_file) {
    test::run_as_another_user([] {
        test::temp_dir dir;
        test::write_file(dir / "locked.pal", {two_gba_colors.begin(), two_gba_colors.end()});
        std::filesystem::permissions(dir / "locked.pal", std::filesystem::perms::owner_write);
        std::filesystem::create_directory(dir / "closed");
        test::write_file(dir / "closed/in.pal", {two_gba_colors.begin(), two_gba_colors.end()});
        std::filesystem::permissions(dir / "closed", std::filesystem::perms::owner_read);
        for (const std::string& path : {dir / "locked.pal", dir / "closed/in.pal"}) {
            const read_result r = read_path(path);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.messages, "\nPalette file " + path + " cannot be read: permission denied");
        }
        // The folder is opened again, so that the test's folder can be removed.
        std::filesystem::permissions(dir / "closed", std::filesystem::perms::owner_all);
    });
}

} // namespace
} // namespace vardel
