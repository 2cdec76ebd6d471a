// The waits of rows walked side by side: spin while the row above is running, sleep when not.
#include "dither/row_progress.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace vardel {
namespace {

// The row above finishes its next tile in a fraction of a microsecond, which a short spin
// catches; a row above that keeps a thread waiting longer is not running (preempted on a busy
// machine), and the waiting thread sleeps rather than take the processor it needs.
constexpr int spins_before_sleeping = 1 << 10;

void relax_processor() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

void wait_for_tiles(row_progress& row, std::uint32_t needed) {
    for (int i = 0; i < spins_before_sleeping; ++i) {
        if (row.tiles.load(std::memory_order_acquire) >= needed) return;
        relax_processor();
    }
    // Sequentially consistent with finish_tiles: either the sleeper sees the new count or the
    // row above sees the sleeper and wakes it.
    row.sleeping.store(true);
    for (std::uint32_t seen; (seen = row.tiles.load()) < needed;) row.tiles.wait(seen);
}

void finish_tiles(row_progress& row, std::uint32_t tiles) {
    row.tiles.store(tiles);
    if (row.sleeping.load()) row.tiles.notify_all();
}

long count_preemptions() {
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_nivcsw;
#endif
    return 0;
}

} // namespace vardel
