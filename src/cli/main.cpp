// vardel: a BMP or PNG picture to GBA tiles with several palettes.
#include "cli/cli.h"

#include <csignal>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file size limit a write should fail and be reported, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#if defined(__GLIBC__)
    // Keep the memory that a stage frees for the next one instead of handing it back: touching
    // fresh pages costs a 2048x2048 run about a tenth of its time.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = vardel::run_vardel(args, std::cout);
    std::cout.flush();
    return status;
}
