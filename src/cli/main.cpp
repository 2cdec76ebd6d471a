// vardel: a BMP picture to GBA tiles with several palettes.
#include "cli/cli.h"

#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file size limit a write should fail and be reported, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = vardel::run_vardel(args, std::cout);
    std::cout.flush();
    return status;
}
