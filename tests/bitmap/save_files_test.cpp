/*
 * Checks that save_files treats a group of output files as one unit: either every target gets its
 * new bytes, or the call names the path that stopped it and the folder stays as it was. Each test
 * works on real files in a temp_dir of its own, then reads the bytes back or lists the folder,
 * where a leftover temporary shows up as an extra name. Several failing cases put a good target
 * before the bad one, since only then could a half finished save be seen.
 */
#include "bitmap/bitmap.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using bytes = std::vector<std::uint8_t>;

// The iterator gives entries in no set order, so they are sorted to compare with a literal list.
// Names that begin with a dot are listed too.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(save_files, replaces_existing_files_and_leaves_no_temporary) {
    test::temp_dir dir;
    // The old file is longer than the three new bytes, so a tail left from it would fail the
    // comparison.
    test::write_file(dir / "a.gfx", bytes(5000, 1));
    const output_file files[] = {
        {dir / "a.gfx", {1, 2, 3}}, {dir / "a.map", {}}, {dir / "a.pal", {9}}};
    const save_status s = save_files(files);
    ASSERT_TRUE(s.ok) << s.failed_path;
    EXPECT_EQ(test::read_file(dir / "a.gfx"), (bytes{1, 2, 3}));
    EXPECT_EQ(test::read_file(dir / "a.map"), bytes{});
    EXPECT_EQ(test::read_file(dir / "a.pal"), bytes{9});
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.gfx", "a.map", "a.pal"}));
}

TEST(save_files, names_the_file_that_cannot_be_created) {
    test::temp_dir dir;
    const output_file files[] = {{dir / "a.gfx", {1}}, {dir / "missing/a.map", {2}}};
    const save_status status = save_files(files);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failed_path, dir / "missing/a.map");
    // The first file is not left half done either: nothing at all was written.
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// A target that cannot be replaced is found before any file is: the others keep their bytes.
TEST(save_files, replaces_nothing_when_one_target_is_a_folder) {
    test::temp_dir dir;
    test::write_file(dir / "a.gfx", bytes(50, 1));
    fs::create_directory(dir / "a.map");
    const output_file files[] = {
        {dir / "a.gfx", {1, 2, 3}}, {dir / "a.map", {4}}, {dir / "a.pal", {5}}};
    const save_status s = save_files(files);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.failed_path, dir / "a.map");
    EXPECT_EQ(test::read_file(dir / "a.gfx"), bytes(50, 1));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.gfx", "a.map"}));
}

// The temporary file must fit wherever the target's own name fits.
TEST(save_files, takes_the_longest_name_the_folder_allows_and_refuses_a_longer_one) {
    test::temp_dir dir;
    const long name_max = pathconf(dir.path.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for an error or for no limit, which the cast below would turn into a huge
    // length.
    ASSERT_GT(name_max, 8);
    const std::string longest = dir / std::string(static_cast<std::size_t>(name_max), 'n');
    const output_file fits[] = {{longest, {7}}};
    EXPECT_TRUE(save_files(fits).ok);
    EXPECT_EQ(test::read_file(longest), bytes{7});
    const output_file too_long[] = {{dir / "b", {1}}, {longest + "x", {8}}};
    const save_status s = save_files(too_long);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.failed_path, longest + "x");
    // The one entry is the longest name from the first save: b, though valid and first in its
    // group, must not appear.
    EXPECT_EQ(names_in(dir.path).size(), 1u);
}

TEST(save_files, writes_through_a_link_and_keeps_the_permissions_of_the_old_file) {
    test::temp_dir dir;
    test::write_file(dir / "real.pal", bytes(4, 0));
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a lost
    // mode shows.
    fs::permissions(dir / "real.pal",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.pal", dir / "out.pal");
    const output_file files[] = {{dir / "out.pal", {1, 2}}};
    ASSERT_TRUE(save_files(files).ok);
    EXPECT_TRUE(fs::is_symlink(dir / "out.pal"));
    EXPECT_EQ(test::read_file(dir / "real.pal"), (bytes{1, 2}));
    EXPECT_EQ(fs::status(dir / "real.pal").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Permissions do not hold back the superuser, so these two cases only mean something for others.
TEST(save_files, leaves_a_read_only_file_and_a_read_only_folder_alone) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser: run it as another user, as "
                        ".ci/run does as nobody";
    test::temp_dir dir;
    test::write_file(dir / "locked.gfx", bytes(3, 1));
    fs::permissions(dir / "locked.gfx", fs::perms::owner_read);
    const output_file locked[] = {{dir / "locked.gfx", {2}}};
    // Renaming over a file needs write permission on its folder, not on the file, so a rename
    // alone would not be refused here.
    EXPECT_EQ(save_files(locked).failed_path, dir / "locked.gfx");
    EXPECT_EQ(test::read_file(dir / "locked.gfx"), bytes(3, 1));

    fs::create_directory(dir / "ro");
    // Without the write bit no entry can be created, while read and execute still let is_empty
    // look inside.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const output_file in_locked_folder[] = {{dir / "ro/out.bmp", {2}}};
    EXPECT_EQ(save_files(in_locked_folder).failed_path, dir / "ro/out.bmp");
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
}

} // namespace
} // namespace vardel
