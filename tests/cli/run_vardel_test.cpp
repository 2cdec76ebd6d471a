/*
 * Converts bundled and generated pictures and checks the exit status, the printed text and the
 * bytes left in a temporary folder. Most tests call the converter in-process; those on the built
 * executable go through a shell, so that they also see the real exit status, standard output and
 * resource limits. For the picture itself, one input is written as a bitmap, as raw data and with
 * repeated tiles stored once, then each form is decoded back to slots, colors and palette groups
 * and compared. Failure tests count the files in the folder afterwards, so a stray output or
 * temporary shows up as well as a changed old file.
 */
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using test::run_outcome;

// Runs the program in-process.
run_outcome run(const std::vector<std::string>& args) { return test::run_in_process(args); }

// Makes one shell word of any string. Nothing can be escaped inside single quotes, so a quote in
// the text closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q(1, '\'');
    for (const char c : s) {
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

// Runs the built executable through the shell, `prefix` first (such as a ulimit).
run_outcome run_executable(const std::vector<std::string>& args, const std::string& prefix = "") {
    // The prefix goes in unquoted, because it is shell code and not an argument. It must end with
    // its own separator, as "ulimit -f 10; " does.
    std::string command = prefix;
    // With exec the program takes the place of the shell: it keeps the limits that the prefix set,
    // and pclose reports the program's own status.
    command.append("exec ").append(quoted(VARDEL_EXECUTABLE));
    for (const std::string& a : args) command.append(" ").append(quoted(a));
    // The pipe carries standard output only; text on standard error does not reach the result.
    FILE* pipe = popen(command.c_str(), "r");
    run_outcome r;
    char buffer[4096];
    // Reads to the end before closing, since a program still writing to a closed pipe could be
    // ended by SIGPIPE. Appending by length keeps zero bytes too.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.output.append(buffer, n);
    const int raw = pclose(pipe);
    // Death by a signal gives -1, which no test here expects, so a crash cannot pass for the
    // ordinary failure status 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

const std::string example = std::string(VARDEL_EXAMPLES_DIR) + "/screen24.bmp";

// Counts the direct entries, subfolders and links included, without going into subfolders.
std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(run_vardel, writes_the_usage_example_sizes) {
    test::temp_dir dir;
    ASSERT_EQ(run({"-r", "16", "0", example, dir / "out"}).status, 0);
    // The picture is 240x160, so 30x20 = 600 tiles. At 4 bits a pixel a tile takes 32 bytes: 600 *
    // 32 = 19200. The map has 2 bytes a tile, 1200, and the palettes 16 * 16 slots * 2 bytes =
    // 512.
    EXPECT_EQ(fs::file_size(dir / "out.gfx"), 19200u);
    EXPECT_EQ(fs::file_size(dir / "out.map"), 1200u);
    EXPECT_EQ(fs::file_size(dir / "out.pal"), 512u);
    ASSERT_EQ(run({"16", "0", example, dir / "out"}).status, 0);
    // One byte a pixel after the headers and a full color table: 14 + 40 + 256 * 4 = 1078, and
    // 1078 + 240 * 160 = 39478.
    EXPECT_EQ(fs::file_size(dir / "out.bmp"), 39478u);
}

// The bitmap and the raw data of one conversion, both decoded.
struct bitmap_and_raw {
    // Palette slots as the decoders count them, derived from the pal_size argument. Above 16 the
    // raw map holds no palette number, so the groups of raw must not be compared.
    int pal_slots = 0;
    test::decoded_output bmp, raw;
};

// Returns through the last parameter because the ASSERT macros need a void function. A failed
// ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
// well. Both runs share one base name without clashing, as their extensions differ, and the files
// stay for the caller to look at.
void convert_both_ways(const test::temp_dir& dir, const std::string& in, const std::string& pal_cnt,
                       const std::string& pal_size, int tiles_x, int tiles_y, bitmap_and_raw& d) {
    ASSERT_EQ(run({pal_cnt, pal_size, in, dir / "out"}).status, 0);
    ASSERT_EQ(run({"-r", pal_cnt, pal_size, in, dir / "out"}).status, 0);
    d.pal_slots = slots_for_pal_size(std::stoi(pal_size));
    d.bmp = test::decode_output_bmp(test::read_file(dir / "out.bmp"), d.pal_slots);
    d.raw =
        test::decode_output_raw(test::read_file(dir / "out.gfx"), test::read_file(dir / "out.map"),
                                test::read_file(dir / "out.pal"), tiles_x, tiles_y, d.pal_slots);
}

// The bitmap and the raw data of one run show the same picture: the same group, slot and
// color at every pixel.
TEST(run_vardel, writes_the_same_picture_as_bitmap_and_as_raw_data) {
    test::temp_dir dir;
    // 37x29 pixels hold 4x3 whole tiles, so this case also covers cropping, to 32x24.
    const auto odd = test::encode_bmp24(test::noise_picture(37, 29, 11));
    test::write_file(dir / "odd.bmp", odd);
    const std::tuple<std::string, std::string, std::string, int, int> cases[] = {
        {example, "16", "0", 30, 20},
        {example, "4", "16", 30, 20},
        {example, "1", "256", 30, 20},
        {example, "3", "5", 30, 20},
        {dir / "odd.bmp", "2", "0", 4, 3}};
    for (const auto& [in, pal_cnt, pal_size, tiles_x, tiles_y] : cases) {
        SCOPED_TRACE(pal_cnt + " " + pal_size);
        bitmap_and_raw both;
        ASSERT_NO_FATAL_FAILURE(
            convert_both_ways(dir, in, pal_cnt, pal_size, tiles_x, tiles_y, both));
        const auto& [pal_slots, bmp, raw] = both;
        ASSERT_EQ(bmp.width, tiles_x * 8);
        ASSERT_EQ(bmp.height, tiles_y * 8);
        EXPECT_EQ(bmp.slots, raw.slots);
        // Colors compare even in the 256-slot case, because it has a single palette and the map
        // need not name it.
        EXPECT_EQ(bmp.colors, raw.colors);
        if (pal_slots <= 16) {
            EXPECT_EQ(bmp.groups, raw.groups);
        }
        // With pal_size 0 no pixel may use slot 0, which the GBA shows as the backdrop.
        if (std::stoi(pal_size) == 0) {
            for (const int slot : raw.slots) ASSERT_NE(slot, 0);
        }
    }
}

// The group of every tile, from a decoded picture.
std::vector<int> tile_groups_of(const test::decoded_output& d) {
    // The top left pixel stands for its tile, as all 64 pixels of a tile share one palette.
    std::vector<int> groups;
    for (int y = 0; y < d.height; y += 8)
        for (int x = 0; x < d.width; x += 8)
            groups.push_back(d.groups[static_cast<std::size_t>(y * d.width + x)]);
    return groups;
}

// With repeated tiles stored once the raw data still shows the picture of the bitmap and of
// the raw data that keeps every tile.
TEST(run_vardel, writes_repeated_tiles_once_showing_the_same_picture) {
    test::temp_dir dir;
    const std::string images = VARDEL_IMAGES_DIR;
    // 30 numbers, each in its four mirror forms.
    test::write_file(dir / "mirrors.bmp",
                     test::encode_bmp24(test::numbered_tiles_picture(12, 10, 4)));
    const std::tuple<std::string, std::string, std::string, int, int> cases[] = {
        {dir / "mirrors.bmp", "1", "2", 12, 10},
        {dir / "mirrors.bmp", "2", "17", 12, 10},
        {images + "/pixelart8.bmp", "16", "0", 30, 20},
        {images + "/pixelart8.bmp", "4", "16", 30, 20},
        {images + "/pixelart8.bmp", "3", "5", 30, 20},
        {images + "/pixelart8.bmp", "1", "256", 30, 20},
        {images + "/pixelart8.bmp", "5", "32", 30, 20},
        {example, "16", "0", 30, 20},
        {example, "7", "20", 30, 20},
        {images + "/odd_size.bmp", "2", "0", 31, 21}};
    for (const auto& [in, pal_cnt, pal_size, tiles_x, tiles_y] : cases) {
        SCOPED_TRACE(in + " " + pal_cnt + " " + pal_size);
        bitmap_and_raw both;
        ASSERT_NO_FATAL_FAILURE(
            convert_both_ways(dir, in, pal_cnt, pal_size, tiles_x, tiles_y, both));
        const auto& [pal_slots, bmp, raw] = both;
        // Written under another name, so that the out files of the same conversion remain for the
        // comparisons below.
        ASSERT_EQ(run({"-d", pal_cnt, pal_size, in, dir / "dedup"}).status, 0);
        // The groups come from the bitmap and are handed to the decoder, since a map for palettes
        // of more than 16 slots cannot supply them.
        const std::vector<int> groups = tile_groups_of(bmp);
        const auto map = test::read_file(dir / "dedup.map");
        const auto dedup = test::decode_output_deduplicated(test::read_file(dir / "dedup.gfx"), map,
                                                            test::read_file(dir / "dedup.pal"),
                                                            tiles_x, tiles_y, pal_slots, groups);
        EXPECT_EQ(dedup.slots, raw.slots);
        EXPECT_EQ(dedup.slots, bmp.slots);
        EXPECT_EQ(dedup.colors, bmp.colors);
        EXPECT_EQ(dedup.groups, bmp.groups);
        // With several wide palettes, such as 5 of 32, the plain raw data does not tell which one
        // a tile uses. Its colors and groups are therefore checked only up to 16 slots.
        if (pal_slots <= 16) {
            EXPECT_EQ(dedup.colors, raw.colors);
            EXPECT_EQ(dedup.groups, raw.groups);
        } else {
            // The map names no palette there, so a kept tile serves one group only.
            EXPECT_EQ(test::read_file(dir / "dedup.pal"), test::read_file(dir / "out.pal"));
            std::map<std::uint32_t, int> group_of_kept;
            for (std::size_t t = 0; t < groups.size(); ++t) {
                // The low 10 bits of a map entry are the tile number; the mask drops the mirror
                // bits. emplace keeps the first group seen for a number: if tile 5 of group 2 is
                // stored as number 3, each later tile that names 3 must be of group 2 too.
                const auto [kept, fresh] =
                    group_of_kept.emplace(test::le16(map, 2 * t) & 0x3FF, groups[t]);
                EXPECT_EQ(kept->second, groups[t]) << "tile " << t;
            }
        }
        EXPECT_LE(fs::file_size(dir / "dedup.gfx"), fs::file_size(dir / "out.gfx"));
        // Sharing shortens the tile data but not the map, which still has one entry for each tile
        // of the picture.
        EXPECT_EQ(fs::file_size(dir / "dedup.map"), fs::file_size(dir / "out.map"));
    }
    ASSERT_EQ(run({"-d", "1", "2", dir / "mirrors.bmp", dir / "dedup"}).status, 0);
    // 120 tiles in groups of four mirror forms leave 30 to store, at 32 bytes each.
    EXPECT_EQ(fs::file_size(dir / "dedup.gfx"), 30u * 32);
    const auto map = test::read_file(dir / "dedup.map");
    // Tile 41 = 4 * 10 + 1 is the second form of number 10, stored as tile 10 because kept tiles
    // are numbered by first appearance. The entry is 0x40A: 0x400 mirrors left-right, 0x800
    // top-bottom, 0xC00 both.
    EXPECT_EQ(test::le16(map, 2 * 41), 10u | 0x400); // number 10 mirrored left-right
    EXPECT_EQ(test::le16(map, 2 * 42), 10u | 0x800);
    EXPECT_EQ(test::le16(map, 2 * 43), 10u | 0xC00);
    // The tile map of 16x16 textures in exact colors keeps one tile in 28.
    ASSERT_EQ(run({"-d", "1", "256", images + "/pixelart8.bmp", dir / "dedup"}).status, 0);
    // 21 tiles remain of 600, at 64 bytes each because 256 colors take 8 bits a pixel.
    EXPECT_EQ(fs::file_size(dir / "dedup.gfx"), 21u * 64);
}

// A map entry has 10 bits for the tile number, so 1024 different tiles (32x32) fit and 1025
// (41x25) do not.
TEST(run_vardel, keeps_old_outputs_when_a_map_cannot_address_the_tiles) {
    test::temp_dir dir;
    test::write_file(dir / "1024.bmp", test::encode_bmp24(test::numbered_tiles_picture(32, 32, 1)));
    test::write_file(dir / "1025.bmp", test::encode_bmp24(test::numbered_tiles_picture(41, 25, 1)));
    const std::vector<std::uint8_t> old(10, 7);
    for (const char* ext : {".gfx", ".map", ".pal"})
        test::write_file(dir / (std::string("old") + ext), old);
    const std::string photo = std::string(VARDEL_IMAGES_DIR) + "/photo512.bmp";
    // A refused run leaves the old files as they were.
    for (const auto& args :
         {std::vector<std::string>{"-d", "1", "2", dir / "1025.bmp", dir / "old"},
          {"-d", "2", "0", photo, dir / "old"}})
        EXPECT_EQ(run(args).status, 1);
    for (const char* ext : {".gfx", ".map", ".pal"})
        EXPECT_EQ(test::read_file(dir / (std::string("old") + ext)), old);
    // The two input pictures and the three old files: a refused run leaves no temporary behind
    // either.
    EXPECT_EQ(files_in(dir.path), 5u);

    // At the limits the map addresses everything.
    ASSERT_EQ(run({"-d", "1", "2", dir / "1024.bmp", dir / "out"}).status, 0);
    EXPECT_EQ(fs::file_size(dir / "out.gfx"), 1024u * 32);
    // The last of the 1024 entries holds 1023, the highest number that 10 bits can carry.
    EXPECT_EQ(test::le16(test::read_file(dir / "out.map"), 2 * 1023), 1023u);
    ASSERT_EQ(run({"-d", "16", "8", example, dir / "out"}).status, 0);
    // Sixteen palettes are as many as the 4-bit palette number in a map entry can name. Each is
    // padded from 8 colors to 16 slots in the file.
    EXPECT_EQ(fs::file_size(dir / "out.pal"), 16u * 16 * 2);
    // The 8-bit layout's map names no palette, and without sharing nothing limits the map.
    EXPECT_EQ(run({"-d", "15", "17", example, dir / "out"}).status, 0);
    // The same picture and palettes that -d refused above.
    EXPECT_EQ(run({"-r", "2", "0", photo, dir / "out"}).status, 0);
    EXPECT_EQ(run({"-r", "32", "8", example, dir / "out"}).status, 0);
}

// A width of 7 holds no whole tile, whatever the height. That is a success with the cropping
// notice, not an error: the bitmap is its 1078 bytes of headers and color table, the tile data is
// empty, and the palettes keep their full size, 4 * 16 * 2 = 128 bytes.
TEST(run_vardel, converts_a_picture_without_whole_tiles_to_headers_only) {
    test::temp_dir dir;
    test::write_file(dir / "small.bmp", test::encode_bmp24(test::noise_picture(7, 30, 1)));
    const run_outcome r = run({"4", "0", dir / "small.bmp", dir / "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "\nDimensions cropped to multiples of 8");
    EXPECT_EQ(fs::file_size(dir / "out.bmp"), 1078u);
    ASSERT_EQ(run({"-r", "4", "0", dir / "small.bmp", dir / "out"}).status, 0);
    EXPECT_EQ(fs::file_size(dir / "out.gfx"), 0u);
    EXPECT_EQ(fs::file_size(dir / "out.pal"), 128u);
}

TEST(run_vardel, takes_paths_of_any_length) {
    test::temp_dir dir;
    // Each name stays below the usual limit of 255 bytes for one path component, while the whole
    // path passes 600.
    const std::string deep = dir / (std::string(200, 'd') + "/" + std::string(200, 'e'));
    fs::create_directories(deep);
    fs::copy_file(example, deep + "/" + std::string(150, 'p') + ".bmp");
    const std::string out = deep + "/" + std::string(240, 'o');
    ASSERT_EQ(run({"-r", "2", "4", deep + "/" + std::string(150, 'p') + ".bmp", out}).status, 0);
    EXPECT_TRUE(fs::exists(out + ".gfx"));
}

TEST(run_vardel, fails_with_a_message_before_touching_files) {
    test::temp_dir dir;
    test::write_file(dir / "out.bmp", {1, 2, 3});
    // The messages also pin the order of the checks. The color count is refused although the input
    // is missing, and the clash of output and input is reported although that input is no bitmap.
    const std::tuple<std::vector<std::string>, std::string> cases[] = {
        {{"17", "0", dir / "missing.bmp", dir / "out"}, "\nToo many colors"},
        {{"0", "0", example, dir / "out"}, "\npal_cnt must be at least 1"},
        {{"4", "0", dir / "missing.bmp", dir / "out"}, "\nFile not found"},
        {{"4", "0", dir / "out.bmp", dir / "other"}, "\nNot a bitmap"},
        {{"4", "0", dir / "out.bmp", dir / "out"},
         "\nAn output would replace an input: " + (dir / "out.bmp")},
    };
    for (const auto& [args, message] : cases) {
        const run_outcome r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, message);
    }
    EXPECT_EQ(test::read_file(dir / "out.bmp"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(files_in(dir.path), 1u);
}

// The message names the file and says why: what stands in its place, or what the system said.
TEST(run_vardel, says_why_an_output_cannot_be_written) {
    test::temp_dir dir;
    test::write_file(dir / "file", {1});
    fs::create_directory(dir / "out.bmp");
    fs::create_symlink("/dev/null", dir / "null.bmp");
    // A relative link target counts from the folder of the link, where no folder "missing" exists.
    fs::create_symlink("missing/x.bmp", dir / "dangling.bmp");
    const std::pair<std::string, std::string> cases[] = {
        {dir / "no/such/folder/out", (dir / "no/such/folder/out.bmp") + ": the folder " +
                                         (dir / "no/such/folder") + " does not exist"},
        {dir / "out", (dir / "out.bmp") + ": a folder of that name is in the way"},
        {dir / "file/out",
         (dir / "file/out.bmp") + ": a part of its folder is a file, not a folder"},
        {dir / "null", (dir / "null.bmp") + ": it is not a regular file but a device, a FIFO or a "
                                            "socket"},
        {dir / "dangling", (dir / "dangling.bmp") + ": it is a link that leads to no file"},
    };
    for (const auto& [out, message] : cases) {
        const run_outcome r = run({"4", "0", example, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "\nCannot write " + message);
    }
    // Just the four entries made above: no refused run added a file.
    EXPECT_EQ(files_in(dir.path), 4u);
    // A relative name in a folder that is not there: the folder as it was given.
    const run_outcome relative = run({"-r", "4", "0", example, "nodir/x"});
    // The tile data is the file named, although the map and the palettes could not be written
    // there either.
    EXPECT_EQ(relative.output, "\nCannot write nodir/x.gfx: the folder nodir does not exist");
}

// What the system says, in words: the messages of the refusals that a test cannot bring about
// everywhere (a read-only file system, a full disk).
TEST(message_for, says_what_the_system_refused) {
    const std::pair<int, const char*> cases[] = {
        {EACCES, "permission denied"},
        {EPERM, "permission denied"},
        {EROFS, "read-only file system"},
        {ENOSPC, "no space left on the device"},
        {EDQUOT, "disk quota exceeded"},
        {EFBIG, "file too large for the file system or the file size limit (ulimit -f)"},
        {ELOOP, "too many links in a row, or a circle of links"},
        {ENAMETOOLONG, "the name is too long"},
        {EIO, "input/output error"},
    };
    for (const auto& [error, reason] : cases)
        EXPECT_EQ(message_for({false, "gfx/a.gfx", save_problem::refused, error}),
                  std::string("\nCannot write gfx/a.gfx: ") + reason);
    // A missing folder is described without a system error, hence the 0. The folder of a file
    // directly under the root is "/", not an empty name.
    EXPECT_EQ(message_for({false, "/a.gfx", save_problem::missing_folder, 0}),
              "\nCannot write /a.gfx: the folder / does not exist");
    // A default result means that nothing went wrong and gives no text.
    EXPECT_EQ(message_for({}), "");
}

TEST(vardel_executable, exits_with_the_status_of_the_run) {
    test::temp_dir dir;
    const run_outcome usage = run_executable({});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.output, usage_text());
    EXPECT_EQ(run_executable({"17", "0", example, dir / "out"}).status, 1);
    EXPECT_EQ(run_executable({"4", "0", dir / "missing.bmp", dir / "out"}).status, 1);
    // An unknown option letter is refused, so that a build that asked for it fails.
    const run_outcome unknown = run_executable({"-x", "4", "0", example, dir / "out"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.output, "\nUnknown option -x (vardel --help lists the options)");
    // Must come before the successful run below, which does leave a file.
    EXPECT_EQ(files_in(dir.path), 0u);
    EXPECT_EQ(run_executable({"4", "0", example, dir / "out"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "out.bmp"));
}

TEST(vardel_executable, prints_the_help_and_the_version_on_standard_output) {
    const run_outcome help = run_executable({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only standard output is captured, so equal text also proves that none of it went to standard
    // error.
    EXPECT_EQ(help.output, help_text());
    const run_outcome version = run_executable({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, version_text());
}

TEST(vardel_executable, keeps_the_old_output_when_a_write_fails) {
    test::temp_dir dir;
    const std::vector<std::uint8_t> old(100, 7);
    for (const char* ext : {".gfx", ".map", ".pal", ".bmp"})
        test::write_file(dir / (std::string("out") + ext), old);
    // A file size limit of 10 blocks of 512 bytes: the 19,200-byte tiles cannot be written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-r", "16", "0", example, dir / "out"},
          {"16", "0", example, dir / "out"}}) {
        const run_outcome r = run_executable(args, "ulimit -f 10; ");
        // Passing the file size limit raises SIGXFSZ, which by default ends a process. Status 1
        // shows that the program outlives it and reports the failure itself.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("\nCannot write " + (dir / "out.")), std::string::npos) << r.output;
        EXPECT_TRUE(r.output.ends_with(": file too large for the file system or the file size "
                                       "limit (ulimit -f)"))
            << r.output;
    }
    // At 1200 and 512 bytes the new map and palettes would fit under the limit of 5120. They must
    // stay old all the same, because a set is replaced whole or not at all.
    for (const char* ext : {".gfx", ".map", ".pal", ".bmp"})
        EXPECT_EQ(test::read_file(dir / (std::string("out") + ext)), old) << ext;
    EXPECT_EQ(files_in(dir.path), 4u);
}

} // namespace
} // namespace vardel
