// The processor cores this process may run on, less those that other threads keep busy.
#include "common/common.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace vardel {
namespace {

// What the process is confined to (taskset, a container's cpuset), not what the machine has.
std::size_t count_allowed_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

#if defined(__linux__)
// The threads of the whole machine that are running or ready to run at this moment, the caller
// among them: the fourth field of /proc/loadavg ("8/268": 8 of 268). Zero when unknown.
std::size_t count_running_threads() {
    const int file = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[256];
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0) return 0;
    text[got] = '\0';
    const char* at = text;
    for (int field = 0; field < 3 && at != nullptr; ++field) {
        at = std::strchr(at, ' ');
        if (at != nullptr) ++at;
    }
    return at != nullptr ? std::strtoul(at, nullptr, 10) : 0;
}
#endif

} // namespace

std::size_t cores_left_for(std::size_t allowed, std::size_t online, std::size_t others_running) {
    if (online < allowed) online = allowed;
    // Others are taken to be spread evenly over the machine: this process's share of them runs
    // on the cores it may use.
    const std::size_t busy = (others_running * allowed + online / 2) / online;
    return busy >= allowed ? 1 : allowed - busy;
}

std::size_t count_usable_cores() {
#if defined(__EMSCRIPTEN__)
    return 1; // the web page's module is built without threads
#endif
    const std::size_t allowed = count_allowed_cores();
#if defined(__linux__)
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const std::size_t running = count_running_threads();
    if (online > 0 && running > 1)
        return cores_left_for(allowed, static_cast<std::size_t>(online), running - 1);
#endif
    return allowed;
}

} // namespace vardel
