// How far each band of a walk side by side has got: what a band waits for, and how a thread that
// waits gives the processor back.
#pragma once

#include <atomic>
#include <cstdint>

namespace vardel {

// How many steps of a band are finished, and whether a thread sleeps until there are more. One
// to a cache line: the band below reads it while its own band writes the next one.
struct alignas(64) band_progress {
    std::atomic<std::uint32_t> steps{0};
    std::atomic<bool> sleeping{false};
};

// Returns once `band` has finished `needed` steps: after a short spin, asleep.
void wait_for_steps(band_progress& band, std::uint32_t needed);

// Says that `band` has finished `steps` steps, and wakes a thread that sleeps on it.
void finish_steps(band_progress& band, std::uint32_t steps);

} // namespace vardel
