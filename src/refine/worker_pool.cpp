// A small pool of threads that share out the parts of one job at a time.
#include "refine/worker_pool.h"
#include "common/common.h"

#include <algorithm>
#include <system_error>

namespace vardel::refine {
namespace {

// Below this much work (tiles or colors times palettes) a picture is refined on one thread.
constexpr std::size_t work_per_thread = std::size_t{1} << 16;

} // namespace

std::size_t threads_for_work(std::size_t work, std::size_t most) {
    return std::min({count_usable_cores(), most, work / work_per_thread + 1});
}

worker_pool::worker_pool(std::size_t threads) {
    threads_.reserve(threads);
    // Where the system gives fewer threads, the parts run on those there are.
    try {
        for (std::size_t i = 1; i < threads; ++i) threads_.emplace_back([this] { this->work(); });
    } catch (const std::system_error&) {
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
            job(part);
            lock.lock();
            if (++finished_ == parts_) done_.notify_all();
        }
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
        part_job(part);
        lock.lock();
        ++finished_;
    }
    done_.wait(lock, [&] { return finished_ == parts_; });
    job_ = nullptr;
}

std::size_t count_parts(std::size_t count, std::size_t per_part) {
    return std::max<std::size_t>(1, (count + per_part - 1) / per_part);
}

part_range range_of_part(std::size_t count, std::size_t parts, std::size_t part) {
    return {count * part / parts, count * (part + 1) / parts};
}

} // namespace vardel::refine
