// A program of its own: it replaces the allocator, so that allocations can fail on every thread
// but the main one, where the run's workers are, or on the main thread after a count.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

// The replaced operators pair malloc and free themselves; GCC sees only the new and the free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

constinit std::atomic<bool> fail_off_the_main_thread{false};
constinit std::atomic<int> failures{0};
constinit thread_local bool on_the_main_thread = false;
// On the main thread: allocations that still succeed; below 0, all do.
constinit thread_local long allocations_left = -1;

} // namespace

void* operator new(std::size_t size) {
    if (fail_off_the_main_thread.load(std::memory_order_relaxed) && !on_the_main_thread) {
        ++failures;
        throw std::bad_alloc();
    }
    if (on_the_main_thread && allocations_left >= 0 && allocations_left-- == 0) {
        ++failures;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vardel {
namespace {

// Memory runs out on the refinement's threads: the run reports it like any other lack of
// memory, writes nothing, and the process lives on.
TEST(allocation_failure, on_a_worker_thread_ends_the_run_as_out_of_memory) {
    on_the_main_thread = true;
    test::temp_dir dir;
    const std::string in = std::string(VARDEL_IMAGES_DIR) + "/photo512.bmp", out = dir / "out";
    const std::string_view args[] = {"--refine", "16", "0", in, out};
    std::ostringstream messages;
    fail_off_the_main_thread = true;
    const int status = run_vardel(args, messages);
    fail_off_the_main_thread = false;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages.str(), "\nOut of memory");
    EXPECT_GT(failures, 0);
    EXPECT_FALSE(std::filesystem::exists(out + ".bmp"));
}

// Memory runs out at each allocation of a save in turn: the save throws, and every target keeps
// its old bytes with no temporary left; or the save gets through and replaces them all.
TEST(allocation_failure, in_a_save_leaves_the_old_files_or_the_new_ones_and_no_temporary) {
    on_the_main_thread = true;
    test::temp_dir dir;
    const std::vector<std::uint8_t> old_bytes(7, 1);
    test::write_file(dir / "real.pal", old_bytes);
    std::filesystem::create_symlink("real.pal", dir / "link.pal");
    const std::vector<output_file> files{
        {dir / "a.gfx", {2}}, {dir / "b.map", {3}}, {dir / "link.pal", {4}}};
    for (long left = 0;; ++left) {
        std::filesystem::remove(dir / "b.map");
        for (const char* name : {"a.gfx", "real.pal"}) test::write_file(dir / name, old_bytes);
        save_status saved{false, {}};
        bool threw = false;
        allocations_left = left;
        try {
            saved = save_files(files);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool reached_the_end = allocations_left >= 0;
        allocations_left = -1;
        std::size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            EXPECT_FALSE(e.path().filename().string().starts_with(".vardel")) << left;
            ++entries;
        }
        if (threw) {
            EXPECT_EQ(test::read_file(dir / "a.gfx"), old_bytes) << left;
            EXPECT_EQ(test::read_file(dir / "real.pal"), old_bytes) << left;
            EXPECT_FALSE(std::filesystem::exists(dir / "b.map")) << left;
            EXPECT_EQ(entries, 3u) << left;
            continue;
        }
        EXPECT_TRUE(saved.ok) << left;
        EXPECT_EQ(test::read_file(dir / "a.gfx"), (std::vector<std::uint8_t>{2})) << left;
        EXPECT_EQ(test::read_file(dir / "b.map"), (std::vector<std::uint8_t>{3})) << left;
        EXPECT_EQ(test::read_file(dir / "real.pal"), (std::vector<std::uint8_t>{4})) << left;
        if (reached_the_end) break; // no allocation failed: every one has had its turn
    }
}

} // namespace
} // namespace vardel
