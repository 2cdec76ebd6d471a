// vardel: a BMP or PNG picture to GBA tiles with several palettes.
#include "cli/cli.h"
#include "project/project.h"
#include "save/save.h"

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

// The signals that end a run (Ctrl-C, kill, a closed terminal, Ctrl-\, the user's own, timers, a
// CPU limit), less those ignored from the start: a run under nohup, or in the background of a
// script, keeps ignoring them. SIGPROF is left to profilers; SIGKILL and SIGSTOP cannot be
// caught (the next run to the same outputs removes what a killed run left).
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&set, sig);
    }
    return set;
}

// The thread that waits for the ending signals, and the signal that main wakes it with at the
// end of the run: one of the real-time signals, which nothing else sends a process unasked.
struct signal_watch {
    sigset_t ending;
    int wake = 0;
    std::thread thread;
};

// The signals are blocked on every thread and taken by one thread of their own, which removes
// the run's temporary files and then ends the run by the same signal, as if it had not been
// caught. Waiting on a thread rather than in a handler keeps the removal out of the narrow
// world of signal handlers.
void watch_ending_signals(signal_watch& watch) {
    watch.ending = ending_signals();
    watch.wake = SIGRTMIN;
    sigset_t waited = watch.ending;
    sigaddset(&waited, watch.wake);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    try {
        watch.thread = std::thread([waited, wake = watch.wake] {
            int sig = 0;
            if (sigwait(&waited, &sig) != 0 || sig == wake) return;
            vardel::abandon_saving();
            std::signal(sig, SIG_DFL);
            sigset_t just_this;
            sigemptyset(&just_this);
            sigaddset(&just_this, sig);
            pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
            raise(sig);
        });
    } catch (const std::system_error&) { // no thread: the signals end the run as they come
        pthread_sigmask(SIG_UNBLOCK, &watch.ending, nullptr);
    }
}

// At the end of the run: the watching thread is woken and joined, so that a signal it has
// taken ends the run before main can return, and one that comes after is let through; nothing
// is being saved any more, so its default action leaves nothing behind.
void stop_watching(signal_watch& watch) {
    if (!watch.thread.joinable()) return;
    pthread_kill(watch.thread.native_handle(), watch.wake);
    watch.thread.join();
    pthread_sigmask(SIG_UNBLOCK, &watch.ending, nullptr);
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
    signal_watch watch;
    watch_ending_signals(watch);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // `vardel build` is a command of its own; every other command line is the converter's.
    const int status =
        !args.empty() && args[0] == "build"
            ? vardel::run_build(std::span(args).subspan(1), std::cout, isatty(STDOUT_FILENO) == 1)
            : vardel::run_vardel(args, std::cout);
    std::cout.flush();
    stop_watching(watch);
    return status;
}
