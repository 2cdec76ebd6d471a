/*
 * Checks that saving a group of files is all or nothing: either every target gets its new bytes,
 * or each one stays as it was and no temporary is left behind. Each test builds its own temporary
 * folder, passes a list of paths and contents to save_files, then checks both the returned status
 * and what stands in the folder. The status names the failing path, the kind of problem and, where
 * the system refused, its errno value. Two tests use save_files_with instead, whose callback is
 * asked at each step and makes that step fail by returning true. Nothing is shared between tests,
 * so they can run in any order.
 */
#include "bitmap/bitmap.h"
#include "save/save_steps.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using bytes = std::vector<std::uint8_t>;

// Lists one level of a folder, names starting with a dot included, so a leftover temporary shows
// up in the comparison. Directory iteration has no fixed order, hence the sort; an expected list
// must be sorted as well.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(save_files, replaces_existing_files_and_leaves_no_temporary) {
    test::temp_dir dir;
    // In parentheses this is 5000 bytes of value 1, while braces list the bytes themselves. The
    // old content is much longer than the new three bytes, so a save that overwrote without
    // shortening the file would leave a tail and fail the comparison below.
    test::write_file(dir / "a.gfx", bytes(5000, 1));
    const output_file files[] = {
        {dir / "a.gfx", {1, 2, 3}}, {dir / "a.map", {}}, {dir / "a.pal", {9}}};
    const save_status s = save_files(files);
    ASSERT_TRUE(s.ok) << s.failed_path;
    EXPECT_EQ(test::read_file(dir / "a.gfx"), (bytes{1, 2, 3}));
    // Empty content still has to produce a file, of length zero.
    EXPECT_EQ(test::read_file(dir / "a.map"), bytes{});
    EXPECT_EQ(test::read_file(dir / "a.pal"), bytes{9});
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.gfx", "a.map", "a.pal"}));
}

TEST(save_files, names_the_file_that_cannot_be_created) {
    test::temp_dir dir;
    // The good target comes first, so a save that handled the files one after the other would
    // already have created a.gfx when it met the missing folder.
    const output_file files[] = {{dir / "a.gfx", {1}}, {dir / "missing/a.map", {2}}};
    const save_status status = save_files(files);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.failed_path, dir / "missing/a.map");
    EXPECT_EQ(status.problem, save_problem::missing_folder);
    // The first file is not left half done either: nothing at all was written.
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// A target that cannot be replaced is found before any file is: the others keep their bytes.
TEST(save_files, replaces_nothing_when_one_target_is_a_folder) {
    test::temp_dir dir;
    test::write_file(dir / "a.gfx", bytes(50, 1));
    fs::create_directory(dir / "a.map");
    // The folder stands in the middle of the list: a.gfx would already be replaced if targets were
    // only checked when their turn came.
    const output_file files[] = {
        {dir / "a.gfx", {1, 2, 3}}, {dir / "a.map", {4}}, {dir / "a.pal", {5}}};
    const save_status s = save_files(files);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.failed_path, dir / "a.map");
    EXPECT_EQ(s.problem, save_problem::folder_in_the_way);
    EXPECT_EQ(test::read_file(dir / "a.gfx"), bytes(50, 1));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.gfx", "a.map"}));
}

// The temporary file must fit wherever the target's own name fits.
TEST(save_files, takes_the_longest_name_the_folder_allows_and_refuses_a_longer_one) {
    test::temp_dir dir;
    const long name_max = pathconf(dir.path.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 on an error or when there is no limit, and the cast below would turn
    // that into an enormous length.
    ASSERT_GT(name_max, 8);
    const std::string longest = dir / std::string(static_cast<std::size_t>(name_max), 'n');
    const output_file fits[] = {{longest, {7}}};
    EXPECT_TRUE(save_files(fits).ok);
    EXPECT_EQ(test::read_file(longest), bytes{7});
    // One byte over the limit: with a name_max of 255 this name has 256 bytes. The valid "b" ahead
    // of it must not appear either, so the folder still holds just the one file of the first save.
    const output_file too_long[] = {{dir / "b", {1}}, {longest + "x", {8}}};
    const save_status s = save_files(too_long);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.failed_path, longest + "x");
    EXPECT_EQ(s.problem, save_problem::refused);
    EXPECT_EQ(s.error, ENAMETOOLONG);
    EXPECT_EQ(names_in(dir.path).size(), 1u);
}

TEST(save_files, writes_through_a_link_and_keeps_the_permissions_of_the_old_file) {
    test::temp_dir dir;
    test::write_file(dir / "real.pal", bytes(4, 0));
    // Mode 0640, which the new content must carry too, although it may arrive in a freshly created
    // file.
    fs::permissions(dir / "real.pal",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link text is relative, so it is resolved from the folder of the link and not from the
    // working directory of the test.
    fs::create_symlink("real.pal", dir / "out.pal");
    const output_file files[] = {{dir / "out.pal", {1, 2}}};
    ASSERT_TRUE(save_files(files).ok);
    // Renaming a new file onto out.pal would replace the link itself and leave real.pal with its
    // old bytes; this and the next check rule that out.
    EXPECT_TRUE(fs::is_symlink(dir / "out.pal"));
    EXPECT_EQ(test::read_file(dir / "real.pal"), (bytes{1, 2}));
    EXPECT_EQ(fs::status(dir / "real.pal").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Permissions bind other users than the superuser: the checks run as one.
TEST(save_files, leaves_a_read_only_file_and_a_read_only_folder_alone) {
    test::run_as_another_user([] {
        test::temp_dir dir;
        test::write_file(dir / "locked.gfx", bytes(3, 1));
        fs::permissions(dir / "locked.gfx", fs::perms::owner_read);
        // Renaming over a file needs write permission on its folder only, so the system alone
        // would let a read-only file be replaced. The expected EACCES means that the permissions
        // of the target itself have to be respected.
        const output_file locked[] = {{dir / "locked.gfx", {2}}};
        const save_status file_refused = save_files(locked);
        EXPECT_EQ(file_refused.failed_path, dir / "locked.gfx");
        EXPECT_EQ(file_refused.problem, save_problem::refused);
        EXPECT_EQ(file_refused.error, EACCES);
        EXPECT_EQ(test::read_file(dir / "locked.gfx"), bytes(3, 1));

        fs::create_directory(dir / "ro");
        // Mode 0500: the folder can be listed and entered, which the emptiness check below needs,
        // but no name can be created in it.
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        const output_file in_locked_folder[] = {{dir / "ro/out.bmp", {2}}};
        const save_status folder_refused = save_files(in_locked_folder);
        EXPECT_EQ(folder_refused.failed_path, dir / "ro/out.bmp");
        EXPECT_EQ(folder_refused.problem, save_problem::refused);
        EXPECT_EQ(folder_refused.error, EACCES);
        EXPECT_TRUE(fs::is_empty(dir / "ro"));
    });
}

// Looks at the entry itself without following a link, so a link that was replaced by a regular
// file shows as a changed type.
fs::file_type type_of(const std::string& path) { return fs::symlink_status(path).type(); }

// Every target that is not a regular file, nor a link that leads to one, is refused before any
// file is written, and stays what it was.
TEST(save_files, refuses_targets_that_are_not_regular_files) {
    test::temp_dir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int unix_socket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "socket";
    // sun_path is a fixed array. The strict comparison leaves at least one byte of the zeroed
    // structure after the copied path, which ends the string.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    // Binding is what creates the socket entry in the folder.
    ASSERT_EQ(bind(unix_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("fifo", dir / "to_fifo");
    fs::create_symlink("missing", dir / "dangling");
    fs::create_symlink("folder/missing", dir / "dangling_in_a_folder");
    // A link to itself never resolves, which the system reports as ELOOP.
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("folder", dir / "to_folder");
    fs::create_symlink("/dev/null", dir / "to_null");
    // The trailing slash demands a folder where a fifo stands, so resolving the link fails with
    // ENOTDIR instead of reaching the fifo.
    fs::create_symlink("fifo/", dir / "through_a_fifo");
    // With what stands there, as the message says it.
    const std::tuple<const char*, save_problem, int> cases[] = {
        {"fifo", save_problem::not_a_file, 0},
        {"socket", save_problem::not_a_file, 0},
        {"folder", save_problem::folder_in_the_way, 0},
        {"to_fifo", save_problem::not_a_file, 0},
        {"dangling", save_problem::dangling_link, 0},
        {"dangling_in_a_folder", save_problem::dangling_link, 0},
        {"loop", save_problem::refused, ELOOP},
        {"to_folder", save_problem::folder_in_the_way, 0},
        {"to_null", save_problem::not_a_file, 0},
        {"through_a_fifo", save_problem::refused, ENOTDIR},
    };
    for (const auto& [name, problem, error] : cases) {
        const fs::file_type before = type_of(dir / name);
        // The ordinary target goes first, so its absence afterwards shows that the refusal came
        // before any file was put in place.
        const output_file files[] = {{dir / "a.gfx", {1}}, {dir / name, {2}}};
        const save_status s = save_files(files);
        EXPECT_FALSE(s.ok) << name;
        // For a link, the path reported is the one the caller passed and not the one it leads to.
        EXPECT_EQ(s.failed_path, dir / name);
        EXPECT_EQ(s.problem, problem) << name;
        EXPECT_EQ(s.error, error) << name;
        EXPECT_EQ(type_of(dir / name), before) << name;
        EXPECT_FALSE(fs::exists(dir / "a.gfx")) << name;
    }
    close(unix_socket);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    // The ten entries made above and nothing more, so no temporary survived any of the refusals.
    EXPECT_EQ(names_in(dir.path).size(), 10u);
}

// A root build with an output linked to a device would otherwise replace the device node.
TEST(save_files, leaves_a_device_node_alone) {
    test::temp_dir dir;
    if (mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no mknod: making a device node needs the superuser";
    // The node is tried both directly and through this link, as following the link must not end in
    // replacing what it leads to.
    fs::create_symlink("null", dir / "out.bmp");
    for (const char* name : {"null", "out.bmp"}) {
        const output_file files[] = {{dir / name, {1, 2, 3}}};
        const save_status s = save_files(files);
        EXPECT_EQ(s.failed_path, dir / name);
        EXPECT_EQ(s.problem, save_problem::not_a_file);
    }
    EXPECT_EQ(fs::symlink_status(dir / "null").type(), fs::file_type::character);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"null", "out.bmp"}));
}

// Folders nested deeper than a path the system takes in one piece: made, and later removed,
// one level at a time.
struct deep_folder {
    std::vector<int> levels; // descriptors, the outermost first
    // Each level adds 251 bytes to a path, this name and a slash.
    std::string name = std::string(250, 'd');

    deep_folder(int base, int depth) {
        // Each level is made and opened relative to the descriptor of the one above, so no call
        // gets a path longer than a single name, however deep the nesting.
        for (int i = 0; i < depth; ++i) {
            const int at = levels.empty() ? base : levels.back();
            mkdirat(at, name.c_str(), 0700);
            levels.push_back(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY));
        }
    }
    // Path from the base folder to the innermost one. It ends in a slash so that a file name can
    // be appended directly; 15 levels give 15 * 251 = 3765 bytes, still below a PATH_MAX of 4096.
    std::string relative_path() const {
        std::string path;
        for (std::size_t i = 0; i < levels.size(); ++i) path += name + "/";
        return path;
    }
    // Needs a depth of at least one, as there is no last descriptor otherwise.
    int innermost() const { return levels.back(); }
    ~deep_folder() {
        // Goes from the innermost level outwards, because a folder must be empty to be removed.
        // The test compares before it decrements, so with 15 levels i runs from 14 down to 0
        // without wrapping, and the parent's descriptor is still open when it is used.
        for (std::size_t i = levels.size(); i-- > 0;) {
            close(levels[i]);
            unlinkat(i == 0 ? AT_FDCWD : levels[i - 1], name.c_str(), AT_REMOVEDIR);
        }
    }
};

// Returns at most the first 64 bytes, from a single read. A file that cannot be opened or read
// gives an empty result, the same as an empty file.
std::vector<std::uint8_t> read_at(int folder, const char* name) {
    std::vector<std::uint8_t> bytes(64);
    const int file = openat(folder, name, O_RDONLY);
    const ssize_t got = file < 0 ? 0 : read(file, bytes.data(), bytes.size());
    if (file >= 0) close(file);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// Two links, each leading some 3,800 bytes deeper: the file they lead to has a path of more
// than 7,500 bytes, which no single system call takes.
TEST(save_files, follows_links_to_a_file_whose_path_is_longer_than_the_system_takes) {
    test::temp_dir dir;
    const int base = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    const deep_folder outer(base, 15);
    const deep_folder inner(outer.innermost(), 15);
    // 30 levels of 251 bytes make 7530, well over a PATH_MAX of 4096; otherwise the test would
    // prove nothing.
    ASSERT_GT(dir.path.string().size() + 30 * 251, std::size_t{PATH_MAX});
    const int real = openat(inner.innermost(), "real.pal", O_WRONLY | O_CREAT, 0640);
    ASSERT_GE(real, 0);
    close(real);
    // Each link text is short enough for one call (3765 + 8 bytes here); only the two joined
    // together exceed the limit. The chain runs from out.pal through next to real.pal, each text
    // relative to the folder of its own link.
    ASSERT_EQ(symlinkat((inner.relative_path() + "real.pal").c_str(), outer.innermost(), "next"),
              0);
    ASSERT_EQ(symlinkat((outer.relative_path() + "next").c_str(), base, "out.pal"), 0);
    const output_file files[] = {{dir / "out.pal", {4, 5, 6}}};
    const save_status s = save_files(files);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(read_at(inner.innermost(), "real.pal"), (bytes{4, 5, 6}));
    struct stat st {};
    ASSERT_EQ(fstatat(inner.innermost(), "real.pal", &st, 0), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(fs::is_symlink(dir / "out.pal"));
    // The link and the file have to go before the two deep folders are destroyed at the end of the
    // scope, inner first, since a folder that still has entries cannot be removed.
    unlinkat(outer.innermost(), "next", 0);
    unlinkat(inner.innermost(), "real.pal", 0);
    close(base);
}

// What a killed run leaves for the same targets goes; a living run's temporary, another
// target's and any other file stay.
TEST(save_files, removes_the_temporaries_that_a_killed_run_left_for_the_same_targets) {
    test::temp_dir dir;
    const std::string abandoned = temporary_name_for("out.gfx", 1);
    const std::string living = temporary_name_for("out.map", 2);
    const std::string other_target = temporary_name_for("other.gfx", 3);
    for (const std::string& name :
         {abandoned, living, other_target, std::string(".vardel123.tmp"), std::string("notes")})
        test::write_file(dir / name, bytes(10, 1));
    // A flock lock belongs to the open file description, so it also conflicts with another open of
    // the same file within this process. That lets the test itself play the living run.
    const int held = open((dir / living).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const output_file files[] = {{dir / "out.gfx", {1}}, {dir / "out.map", {2}}};
    ASSERT_TRUE(save_files(files).ok);
    close(held);
    // Only the abandoned name is absent. The temporary of other.gfx stays although nobody holds
    // it, because that target is not part of this save.
    std::vector<std::string> expected{living,  other_target, ".vardel123.tmp",
                                      "notes", "out.gfx",    "out.map"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path), expected);
}

// What a signal does, without one: in a child process, abandon_saving while the second of three
// files is being written, then a look at the folder.
TEST(save_files, abandoning_a_save_removes_its_temporaries_and_replaces_nothing) {
    test::temp_dir dir;
    test::write_file(dir / "a.gfx", bytes(5, 1));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const output_file files[] = {
            {dir / "a.gfx", {7}}, {dir / "b.map", {8}}, {dir / "c.pal", {9}}};
        int writes = 0;
        // Only write steps are counted, as the first comparison ends the test for any other step.
        // Returning false lets the step go on, so the first write succeeds and the second one
        // triggers the abandonment.
        const save_fault abandon_in_the_second_write = [&](save_step s) {
            if (s != save_step::write || ++writes < 2) return false;
            abandon_saving();
            const bool clean = names_in(dir.path) == std::vector<std::string>{"a.gfx"} &&
                               test::read_file(dir / "a.gfx") == bytes(5, 1);
            // _exit skips destructors, so the child does not remove the temporary folder that the
            // parent still owns. Status 0 means the folder was as before, 1 that it was not, and 2
            // below that the save returned without reaching a second write.
            _exit(clean ? 0 : 1);
        };
        (void)save_files_with(files, abandon_in_the_second_write);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(save_files, tells_its_temporaries_apart_by_target) {
    const std::string name = temporary_name_for("level1.gfx", 0xABCDEF01);
    EXPECT_TRUE(name.starts_with(".vardel-"));
    // The temporary's name has to stay short whatever the target is called, or it would not fit in
    // folders with a tight limit on names.
    EXPECT_LE(name.size(), 32u);
    EXPECT_TRUE(is_temporary_for(name, "level1.gfx"));
    EXPECT_FALSE(is_temporary_for(name, "level1.map"));
    // The whole name has to match, not just its beginning. A looser test, or one that accepted the
    // target's own name, could make the cleanup delete files it must keep.
    EXPECT_FALSE(is_temporary_for(name + "x", "level1.gfx"));
    EXPECT_FALSE(is_temporary_for("level1.gfx", "level1.gfx"));
}

// One step made to fail, every step of every file in turn: a failure leaves every target as it
// was (there or not) and no temporary; a save that reports success wrote every file.
TEST(save_files, keeps_every_old_target_whichever_step_fails) {
    const save_step steps[] = {save_step::create,   save_step::write,    save_step::sync,
                               save_step::set_mode, save_step::keep_old, save_step::replace};
    for (const save_step step : steps) {
        for (int occurrence = 0; occurrence < 3; ++occurrence) {
            test::temp_dir dir;
            test::write_file(dir / "a.gfx", bytes(5, 1));
            test::write_file(dir / "c.pal", bytes(6, 3));
            const output_file files[] = {
                {dir / "a.gfx", {7}}, {dir / "b.map", {8}}, {dir / "c.pal", {9}}};
            int seen = 0;
            // Counts the calls for the chosen step only and fails one of them: with occurrence 1
            // the first call passes, the second fails and seen ends at 2.
            const save_fault fails = [&](save_step s) { return s == step && seen++ == occurrence; };
            const save_status s = save_files_with(files, fails);
            // A step may come up fewer times than the occurrence asks for. If it was seen twice
            // and occurrence is 2, then 2 > 2 is false: nothing was made to fail and the save must
            // succeed. A failing keep_old must not stop the save either.
            const bool failed = seen > occurrence && step != save_step::keep_old;
            EXPECT_EQ(s.ok, !failed) << int(step) << " " << occurrence;
            if (failed) {
                // A step made to fail stands for an input/output error of the system.
                EXPECT_EQ(s.problem, save_problem::refused);
                EXPECT_EQ(s.error, EIO);
                // Also holds when the second or third replace fails, so any target that already
                // got its new bytes by then must have its old ones back.
                EXPECT_EQ(test::read_file(dir / "a.gfx"), bytes(5, 1));
                EXPECT_EQ(test::read_file(dir / "c.pal"), bytes(6, 3));
                // b.map did not exist before, so after a failure it must be absent again.
                EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a.gfx", "c.pal"}));
            } else {
                EXPECT_EQ(test::read_file(dir / "a.gfx"), bytes{7});
                EXPECT_EQ(test::read_file(dir / "b.map"), bytes{8});
                EXPECT_EQ(test::read_file(dir / "c.pal"), bytes{9});
                EXPECT_EQ(names_in(dir.path).size(), 3u);
            }
        }
    }
}

} // namespace
} // namespace vardel
