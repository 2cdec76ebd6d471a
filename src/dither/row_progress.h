// How far each row of a walk side by side has got: what a row waits for, and how a thread that
// waits gives the processor back.
#pragma once

#include <atomic>
#include <cstdint>

namespace vardel {

// How many tiles of a row are finished, and whether a thread sleeps until there are more.
struct row_progress {
    std::atomic<std::uint32_t> tiles{0};
    std::atomic<bool> sleeping{false};
};

// Returns once `row` has finished `needed` tiles: after a short spin, asleep.
void wait_for_tiles(row_progress& row, std::uint32_t needed);

// Says that `row` has finished `tiles` tiles, and wakes a thread that sleeps on it.
void finish_tiles(row_progress& row, std::uint32_t tiles);

// How often the system has taken the processor from the calling thread to run another; 0 where
// it cannot tell.
long count_preemptions();

} // namespace vardel
