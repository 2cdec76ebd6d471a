// Whole runs of the program as a child process: wall time and peak resident size.
#include "bench.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Times whole runs of a program through two layers of child processes. time_process starts the
// benchmark executable with --time-runs and reads one line of text back through a pipe;
// time_runs_for_parent does the timing in that process and prints the line with the median, the
// peak and an ok flag. Core affinity is process state that children inherit, so pinning before
// time_process also confines the timer and the runs below it. Busy loops are forked by the timer
// beside a run and killed once that run has ended.
extern char** environ;

namespace vardel::bench {
namespace {

struct spawned {
    pid_t pid = 0;
    int output = -1; // the read end of the child's standard output, or -1 when dropped
};

// Starts `argv` with its standard output dropped, or sent into a pipe.
spawned spawn(std::vector<std::string> argv, bool keep_output) {
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    // posix_spawn takes a null-terminated array; the pointers refer to this function's own copy of
    // the strings.
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_ends[2] = {-1, -1};
    // When no pipe can be made, the output is dropped and child.output stays -1, so time_process
    // reads nothing and reports a failed timing.
    if (keep_output && pipe(pipe_ends) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    spawned child;
    // posix_spawn returns an error number, not -1; pid 0 marks the failure for the callers.
    if (posix_spawn(&child.pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
        child.pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or its reads would never reach end of file.
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    child.output = pipe_ends[0];
    return child;
}

} // namespace

std::vector<int> usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

bool pin_to(std::span<const int> cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cores) CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

process_times time_process_on_cores(const bench_setup& setup, const std::vector<std::string>& args,
                                    int runs, std::size_t cores) {
    const std::vector<int> all = usable_cores();
    // With too few cores nothing is run, and the result carries ok false.
    if (all.size() < cores || !pin_to(std::span(all).first(cores))) return {0, 0, false};
    // The timing copy of this program, and the runs it starts, keep the cores it started on.
    const process_times t = time_process(setup.benchmark, setup.program, args, runs);
    pin_to(all);
    return t;
}

std::vector<pid_t> start_busy_loops(std::span<const int> cores) {
    std::vector<pid_t> loops;
    for (const int c : cores) {
        const pid_t pid = fork();
        if (pid == 0) {
            pin_to(std::span(&c, 1));
            // volatile keeps the compiler from removing the loop.
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (pid > 0) loops.push_back(pid);
    }
    return loops;
}

void stop_busy_loops(const std::vector<pid_t>& loops) {
    // Signal them all before waiting, so no loop spins on while another is reaped; waitpid then
    // leaves no zombies.
    for (const pid_t pid : loops) kill(pid, SIGKILL);
    for (const pid_t pid : loops) waitpid(pid, nullptr, 0);
}

namespace {

// "1,2,5" to its numbers.
std::vector<int> parse_cores(const std::string& text) {
    std::vector<int> cores;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find(',', from);
        if (end == std::string::npos) end = text.size();
        cores.push_back(std::atoi(text.substr(from, end - from).c_str()));
        // For "1,2,5" from goes 0, 2, 4 and then 6, past the size of 5, which ends the loop.
        from = end + 1;
    }
    return cores;
}

} // namespace

// Expects the run count, optionally --busy and a core list, then the command. A run that exits
// with an error still returns 0 here and shows in the printed flag.
int time_runs_for_parent(int argc, char** argv) {
    if (argc < 2) return 2;
    const int runs = std::atoi(argv[0]);
    std::vector<int> busy;
    int first = 1;
    if (std::string(argv[1]) == "--busy" && argc >= 4) {
        busy = parse_cores(argv[2]);
        first = 3;
    }
    const std::vector<std::string> command(argv + first, argv + argc);
    std::vector<double> ms;
    long peak_kb = 0;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const spawned child = spawn(command, false);
        // The loops start as the run does, as a build's compilers start beside it.
        const std::vector<pid_t> loops = start_busy_loops(busy);
        int status = 0;
        rusage usage{};
        // The pid test must come first: wait4 with pid 0 would wait for any child in the process
        // group, busy loops included.
        const bool waited = child.pid != 0 && wait4(child.pid, &status, 0, &usage) == child.pid;
        // Taken before the loops are stopped, so ending them is not counted.
        const auto end = std::chrono::steady_clock::now();
        stop_busy_loops(loops);
        if (!waited) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        peak_kb = std::max(peak_kb, usage.ru_maxrss);
    }
    std::sort(ms.begin(), ms.end());
    std::cout << ms[ms.size() / 2] << " " << peak_kb << " " << ok << "\n";
    return 0;
}

process_times time_process(const std::string& benchmark, const std::string& program,
                           const std::vector<std::string>& args, int runs,
                           std::span<const int> busy_cores) {
    std::vector<std::string> argv{benchmark, "--time-runs", std::to_string(runs)};
    if (!busy_cores.empty()) {
        std::string list;
        for (const int c : busy_cores) {
            if (!list.empty()) list += ',';
            list += std::to_string(c);
        }
        argv.insert(argv.end(), {"--busy", list});
    }
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    const spawned timer = spawn(argv, true);
    process_times result;
    result.ok = false;
    if (timer.pid == 0) return result;
    std::string text;
    char buffer[256];
    // Reads to end of file before waitpid, so the timer cannot block on a full pipe.
    for (ssize_t got; (got = read(timer.output, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(timer.output);
    int status = 0;
    waitpid(timer.pid, &status, 0);
    double peak_kb = 0;
    int ok = 0;
    // A timer that failed prints no complete line, which leaves ok false.
    if (std::sscanf(text.c_str(), "%lf %lf %d", &result.median_ms, &peak_kb, &ok) == 3) {
        result.peak_mb = peak_kb / 1024;
        result.ok = ok == 1;
    }
    return result;
}

} // namespace vardel::bench
