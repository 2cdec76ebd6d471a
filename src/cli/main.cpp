// vardel: a BMP or PNG picture to GBA tiles with several palettes.
#include "cli/cli.h"
#include "project/project.h"
#include "save/save.h"

#include <csignal>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string_view>
#include <unistd.h>
#include <vector>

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
    vardel::signal_watch watch;
    vardel::watch_ending_signals(watch);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // `vardel build` is a command of its own; every other command line is the converter's.
    const int status =
        !args.empty() && args[0] == "build"
            ? vardel::run_build(std::span(args).subspan(1), std::cout, isatty(STDOUT_FILENO) == 1)
            : vardel::run_vardel(args, std::cout);
    std::cout.flush();
    vardel::stop_watching(watch);
    return status;
}
