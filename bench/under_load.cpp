// The program on a busy machine: photo2048 unrefined and refined, on one idle core and then
// beside a busy loop on every other core this benchmark may use, which is how a build runs it
// beside its compilers. The busy run must take at most 1.5 times the idle one, and write the same
// bytes.
#include "bench.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

// One process spinning on each of `cores` until it is killed.
std::vector<pid_t> start_busy_loops(std::span<const int> cores) {
    std::vector<pid_t> loops;
    for (const int c : cores) {
        const pid_t pid = fork();
        if (pid == 0) {
            pin_to(std::span(&c, 1));
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (pid > 0) loops.push_back(pid);
    }
    return loops;
}

void stop(const std::vector<pid_t>& loops) {
    for (const pid_t pid : loops) kill(pid, SIGKILL);
    for (const pid_t pid : loops) waitpid(pid, nullptr, 0);
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct load_case {
    std::string name;
    std::vector<std::string> options;
};

} // namespace

bool print_load_report(const fs::path& photo, const bench_setup& setup, int runs) {
    const std::vector<int> cores = usable_cores();
    if (cores.size() < 2) {
        std::cerr << "one core only: no other core to load\n";
        return false;
    }
    const std::span<const int> idle_core(cores.data(), 1),
        others(cores.data() + 1, cores.size() - 1);
    std::cout << photo.filename().string() << " on core " << cores[0] << " alone, then on cores "
              << cores[0] << "-" << cores.back() << " with a busy loop on each of the "
              << others.size() << " others; the median of " << runs
              << " runs, load average before: " << load_average() << "\n\n"
              << "| mode | one idle core ms | under load ms | ratio | same bytes |\n"
              << "|---|---|---|---|---|\n";
    bool ok = true;
    for (const load_case& c :
         {load_case{"-r 16 0", {}}, load_case{"--refine -r 16 0", {"--refine"}}}) {
        std::vector<std::string> args = c.options;
        const std::string alone = (setup.work / "alone").string();
        const std::string busy = (setup.work / "busy").string();
        args.insert(args.end(), {"-r", "16", "0", photo.string()});
        std::vector<std::string> alone_args = args, busy_args = args;
        alone_args.push_back(alone);
        busy_args.push_back(busy);
        pin_to(idle_core);
        const process_times one_core =
            time_process(setup.benchmark, setup.program, alone_args, runs);
        pin_to(cores);
        const std::vector<pid_t> loops = start_busy_loops(others);
        const process_times loaded = time_process(setup.benchmark, setup.program, busy_args, runs);
        stop(loops);
        bool same = true;
        for (const char* ext : {".gfx", ".map", ".pal"})
            same = same && read_file(alone + ext) == read_file(busy + ext);
        const double ratio = loaded.median_ms / one_core.median_ms;
        ok = ok && one_core.ok && loaded.ok && same && ratio <= 1.5;
        std::cout << "| " << c.name << " | " << format_ms(one_core.median_ms) << " | "
                  << format_ms(loaded.median_ms) << " | " << format("%.2f", ratio) << " | "
                  << (same ? "yes" : "NO") << " |\n";
    }
    return ok;
}

} // namespace vardel::bench
