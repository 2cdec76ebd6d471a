// vardel: a BMP or PNG picture to GBA tiles with several palettes.
#include "cli/cli.h"
#include "project/project.h"
#include "save/save.h"

#include <atomic>
#include <csignal>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Set once a signal is ending the run. The one piece of state that main shares with the thread
// that waits for signals; never destroyed, since that thread may outlive main.
constinit std::atomic<bool> ending_by_signal{false};

// The signals that end a run (Ctrl-C, kill, a closed terminal), less those ignored from the
// start: a run under nohup, or in the background of a script, keeps ignoring them.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    return set;
}

// The signals are blocked on every thread and taken by one thread of their own, which removes
// the run's temporary files and then ends the run by the same signal, as if it had not been
// caught. Waiting on a thread rather than in a handler keeps the removal out of the narrow
// world of signal handlers.
void end_by_signals_after_removing_temporaries() {
    const sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread([set] {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) return;
            ending_by_signal = true;
            vardel::abandon_saving();
            std::signal(sig, SIG_DFL);
            sigset_t just_this;
            sigemptyset(&just_this);
            sigaddset(&just_this, sig);
            pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
            raise(sig);
        }).detach();
    } catch (const std::system_error&) { // no thread: the signals end the run as they come
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file size limit a write should fail and be reported, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A message that cannot reach a closed standard output is lost, and nothing else.
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
    // Keep the memory that a stage frees for the next one instead of handing it back: touching
    // fresh pages costs a 2048x2048 run about a tenth of its time.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    end_by_signals_after_removing_temporaries();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // `vardel build` is a command of its own; every other command line is the converter's.
    const int status =
        !args.empty() && args[0] == "build"
            ? vardel::run_build(std::span(args).subspan(1), std::cout, isatty(STDOUT_FILENO) == 1)
            : vardel::run_vardel(args, std::cout);
    std::cout.flush();
    // A signal that came during the last renames ends the run as soon as they are done.
    while (ending_by_signal) pause();
    return status;
}
