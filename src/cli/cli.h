// The command line driver: vardel [-r | -d] [--long-options] pal_cnt pal_size in_file out_file.
#pragma once

#include "output/output.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vardel {

// A number as the standard text-to-integer rule reads it (leading space, one sign, digits up to
// the first other character, 0 without digits); empty when it leaves the signed 32-bit range.
std::optional<std::int32_t> parse_decimal(std::string_view text);

// Scans the arguments after the program name. Returns the settings, or the message that ends
// the run before any file is opened: the usage text, or a one-line error.
struct scan_result {
    run_settings settings;
    std::string message; // empty when the run may go on
};
scan_result scan_arguments(std::span<const std::string_view> args);

// The usage text, nine lines.
std::string usage_text();

// Every option, one line each (--help), and the version (--version).
std::string help_text();
std::string version_text();

// Runs the whole conversion, printing every message on `out`. Returns the exit status: 0 when
// the conversion ran, 1 on any failure.
int run_vardel(std::span<const std::string_view> args, std::ostream& out);

} // namespace vardel
