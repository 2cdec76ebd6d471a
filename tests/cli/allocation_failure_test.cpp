// A program of its own: it replaces the allocator, so that allocations can fail on every thread
// but the main one, where the run's workers are, and on the main thread after a count.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>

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
// On the main thread: once allocations_left has run out, every allocation after it fails too.
constinit thread_local bool out_for_good = false;
constinit thread_local long allocations_made = 0;

} // namespace

void* operator new(std::size_t size) {
    if (fail_off_the_main_thread.load(std::memory_order_relaxed) && !on_the_main_thread) {
        ++failures;
        throw std::bad_alloc();
    }
    if (on_the_main_thread) {
        ++allocations_made;
        if (allocations_left >= 0 && allocations_left-- == 0) {
            if (out_for_good) allocations_left = 0;
            ++failures;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Every form that frees with the delete below allocates with the new above: the library's
// temporary buffers (stable_sort's) ask for nothrow memory, and the sanitizer's own operator would
// otherwise pair with this free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vardel {
namespace {

// Where the messages go without allocating, so that they are written when memory is out.
struct message_buffer : std::streambuf {
    std::string text;
    message_buffer() { text.reserve(4096); }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof() && text.size() < text.capacity())
            text.push_back(static_cast<char>(c));
        return c;
    }
};

// Memory runs out in the middle of a refinement: on its workers, where the machine gives any,
// from the start, and on the main thread from some point on. The run reports it like any other
// lack of memory, writes nothing, and the process lives on.
TEST(allocation_failure, during_the_conversion_ends_the_run_as_out_of_memory) {
    on_the_main_thread = true;
    test::temp_dir dir;
    const std::string in = std::string(VARDEL_IMAGES_DIR) + "/photo512.bmp", out = dir / "out";
    const std::string_view args[] = {"--refine", "16", "0", in, out};
    std::ostringstream first_messages;
    allocations_made = 0;
    ASSERT_EQ(run_vardel(args, first_messages), 0) << first_messages.str();
    const long whole_run = allocations_made;
    std::filesystem::remove(out + ".bmp");
    for (const long left : {whole_run / 4, whole_run / 2, whole_run * 3 / 4}) {
        message_buffer buffer;
        std::ostream messages(&buffer);
        failures = 0;
        out_for_good = true;
        allocations_left = left;
        fail_off_the_main_thread = true;
        const int status = run_vardel(args, messages);
        fail_off_the_main_thread = false;
        allocations_left = -1;
        out_for_good = false;
        EXPECT_EQ(status, 1) << left;
        EXPECT_EQ(buffer.text, "\nOut of memory") << left;
        EXPECT_GT(failures, 0) << left;
        EXPECT_FALSE(std::filesystem::exists(out + ".bmp")) << left;
    }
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
