// The thread that ends a run by a signal, after the temporaries of every save in progress are
// removed.
#include "save/save.h"

#include <pthread.h>
#include <system_error>

namespace vardel {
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

} // namespace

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
            abandon_saving();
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

} // namespace vardel
