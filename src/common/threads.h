// Threads for the stages that work in parts: a job is cut into parts by its size alone, each
// part writes only its own results, and sums are integers merged in part order, so the result is
// the same with any number of threads. Where the system gives no thread (or fewer), the caller's
// own thread runs the parts; the first exception of a part is thrown on the caller's thread once
// every part begun has ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vardel {

class worker_pool {
  public:
    // `threads` counts the caller's own: with 1 every part runs on the caller.
    explicit worker_pool(std::size_t threads);
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // Calls part_job(p) once for every p in [0, parts), on the workers and the caller, and
    // returns when all calls are done. When a call throws, the parts not yet begun are not
    // run, and the first exception is thrown here once every call begun has ended. A worker
    // that the system took the processor from during a part leaves the parts after it, and
    // the jobs after this one, to the others: on a busy machine it would keep them waiting.
    void run(std::size_t parts, const std::function<void(std::size_t)>& part_job);

  private:
    void work();
    bool take_part(std::size_t& part);
    void run_part(const std::function<void(std::size_t)>& job, std::size_t part,
                  std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t parts_ = 0, next_ = 0, finished_ = 0, generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// How often the system has taken the processor from the calling thread to run another; 0 where
// it cannot tell. A thread that finds its core taken is one thread more than the machine gives.
long count_preemptions();

// More threads than this gain a picture nothing: its parts then wait on the memory they share,
// and a machine of many cores is shared with other work.
inline constexpr std::size_t most_threads = 8;

// Threads worth starting for `work`, at most `most` and the cores free now: one where the work
// is below `work_per_thread`, since starting threads costs more than they save.
std::size_t threads_for_work(std::size_t work, std::size_t work_per_thread,
                             std::size_t most = most_threads);

// Calls job(p) once for every p in [0, parts) on up to `threads` threads, the caller's one of
// them, as worker_pool::run does, and returns when all are done.
void run_parts(std::size_t parts, std::size_t threads, const std::function<void(std::size_t)>& job);

// The parts of a job over `count` items: about `per_part` items each, at least one part.
struct part_range {
    std::size_t begin = 0, end = 0;
};
std::size_t count_parts(std::size_t count, std::size_t per_part);
part_range range_of_part(std::size_t count, std::size_t parts, std::size_t part);

} // namespace vardel
