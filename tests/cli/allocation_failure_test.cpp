// A program of its own: it replaces the allocator, so that allocations can fail on every thread
// but the main one, where the run's workers are.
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

} // namespace

void* operator new(std::size_t size) {
    if (fail_off_the_main_thread.load(std::memory_order_relaxed) && !on_the_main_thread) {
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

} // namespace
} // namespace vardel
