#include "common/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vardel {
namespace {

// Many jobs on more threads than most machines give, each part a little work: whichever
// threads take the parts, and however many leave on finding their core taken, every part of
// every job runs once and the job returns after the last of them.
TEST(worker_pool, runs_every_part_of_every_job_once) {
    worker_pool pool(16);
    for (int job = 0; job < 200; ++job) {
        const std::size_t parts = 1 + static_cast<std::size_t>(job % 37);
        std::vector<std::atomic<int>> runs(parts);
        pool.run(parts, [&](std::size_t p) {
            volatile unsigned spin = 0;
            for (int i = 0; i < 20000; ++i) spin = spin + 1;
            ++runs[p];
        });
        for (std::size_t p = 0; p < parts; ++p) ASSERT_EQ(runs[p].load(), 1) << job << " " << p;
    }
}

// A part that throws stops the parts not yet begun, and its exception reaches the caller once
// every part begun has ended; the pool serves the next job.
TEST(worker_pool, hands_a_part_s_exception_to_the_caller) {
    using namespace std::chrono_literals;
    worker_pool pool(4);
    std::atomic<int> ended{0};
    // Parts that take a while, so that a pool that went on after the failure would end them all.
    EXPECT_THROW(pool.run(1000,
                          [&](std::size_t p) {
                              if (p == 3) throw std::runtime_error("part 3");
                              std::this_thread::sleep_for(1ms);
                              ++ended;
                          }),
                 std::runtime_error);
    EXPECT_LT(ended.load(), 999);
    std::atomic<int> next{0};
    pool.run(10, [&](std::size_t) { ++next; });
    EXPECT_EQ(next.load(), 10);
}

} // namespace
} // namespace vardel
