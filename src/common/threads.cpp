// A small pool of threads that share out the parts of one job at a time.
#include "common/threads.h"
#include "common/common.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace vardel {
std::size_t threads_for_work(std::size_t work, std::size_t work_per_thread, std::size_t most) {
    // Small work asks nothing of the system, which costs more than a small picture's stage.
    if (work < work_per_thread || most <= 1) return 1;
    return std::min({count_usable_cores(), most, work / work_per_thread + 1});
}

void run_parts(std::size_t parts, std::size_t threads,
               const std::function<void(std::size_t)>& job) {
    worker_pool pool(std::min(threads, parts));
    pool.run(parts, job);
}

worker_pool::worker_pool(std::size_t threads) {
    // Where the system gives fewer threads (or no memory for one), the parts run on those there
    // are.
    try {
        threads_.reserve(threads);
        for (std::size_t i = 1; i < threads; ++i) threads_.emplace_back([this] { this->work(); });
    } catch (...) {
    }
}

worker_pool::~worker_pool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool worker_pool::take_part(std::size_t& part) {
    if (job_ == nullptr || next_ >= parts_) return false;
    part = next_++;
    return true;
}

void worker_pool::work() {
    std::size_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        std::size_t part = 0;
        while (take_part(part)) {
            const std::function<void(std::size_t)>& job = *job_;
            lock.unlock();
            const long switches = count_preemptions();
            run_part(job, part, lock);
            if (++finished_ == parts_) done_.notify_all();
            if (count_preemptions() != switches) return; // its core is taken
        }
    }
}

// Runs one part and takes the lock again. A part that fails keeps the parts not yet taken from
// running; its exception waits for the caller.
void worker_pool::run_part(const std::function<void(std::size_t)>& job, std::size_t part,
                           std::unique_lock<std::mutex>& lock) {
    try {
        job(part);
        lock.lock();
    } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        parts_ = next_;
    }
}

void worker_pool::run(std::size_t parts, const std::function<void(std::size_t)>& part_job) {
    if (threads_.empty()) {
        for (std::size_t p = 0; p < parts; ++p) part_job(p);
        return;
    }
    std::unique_lock lock(mutex_);
    job_ = &part_job;
    parts_ = parts;
    next_ = 0;
    finished_ = 0;
    ++generation_;
    wake_.notify_all();
    std::size_t part = 0;
    while (take_part(part)) {
        lock.unlock();
        run_part(part_job, part, lock);
        ++finished_;
    }
    // Every part taken has ended before the job, which lives on the caller's stack, goes.
    done_.wait(lock, [&] { return finished_ == parts_; });
    job_ = nullptr;
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

long count_preemptions() {
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_nivcsw;
#endif
    return 0;
}

std::size_t count_parts(std::size_t count, std::size_t per_part) {
    return std::max<std::size_t>(1, (count + per_part - 1) / per_part);
}

part_range range_of_part(std::size_t count, std::size_t parts, std::size_t part) {
    return {count * part / parts, count * (part + 1) / parts};
}

} // namespace vardel
