// The waits of bands walked side by side: spin while the band above is running, sleep when not.
#include "dither/band_progress.h"

namespace vardel {
namespace {

// The band above finishes its next step in about a microsecond, which a short spin catches; a
// band above that keeps a thread waiting longer is not running (preempted on a busy machine),
// and the waiting thread sleeps rather than take the processor it needs.
constexpr int spins_before_sleeping = 1 << 10;

void relax_processor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void wait_for_steps(band_progress& band, std::uint32_t needed) {
    for (int i = 0; i < spins_before_sleeping; ++i) {
        if (band.steps.load(std::memory_order_acquire) >= needed) return;
        relax_processor();
    }
    // Sequentially consistent with finish_steps: either the sleeper sees the new count or the
    // band above sees the sleeper and wakes it.
    band.sleeping.store(true);
    for (std::uint32_t seen; (seen = band.steps.load()) < needed;) band.steps.wait(seen);
}

void finish_steps(band_progress& band, std::uint32_t steps) {
    band.steps.store(steps);
    if (band.sleeping.load()) band.steps.notify_all();
}

} // namespace vardel
