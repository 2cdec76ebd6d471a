// The run: check the arguments, read, convert, write, and report the outcome.
#include "cli/cli.h"
#include "grit/grit.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

// Reads, converts and writes, printing every message; returns the exit status.
int convert_and_write(const run_settings& s, std::ostream& out) {
    run_files run = make_run_files(s, out);
    if (run.ok) run.message = message_for(save_files(run.files));
    out << run.message;
    return run.ok && run.message.empty() ? 0 : 1;
}

} // namespace

int run_vardel(std::span<const std::string_view> args, std::ostream& out) {
    // grit's command line, for the makefiles and tools written for grit.
    if (!args.empty() && args[0] == "grit") return run_grit(args.subspan(1), out);
    const scan_result scan = scan_arguments(args);
    if (scan.settings.request == run_request::help) {
        out << help_text();
        return 0;
    }
    if (scan.settings.request == run_request::version) {
        out << version_text();
        return 0;
    }
    // Known from the settings alone, so the picture is not read in vain.
    std::string message = scan.message.empty() ? refuse_settings(scan.settings) : scan.message;
    if (!message.empty()) {
        out << message;
        return 1;
    }
    try {
        return convert_and_write(scan.settings, out);
    } catch (const std::bad_alloc&) {
        out << "\nOut of memory";
        return 1;
    }
}

} // namespace vardel
