// The long options (--name, --name=value, --name value) beside the option letters (-r, -d).
#pragma once

#include "cli/cli.h"

#include <span>
#include <string>
#include <string_view>

namespace vardel {

struct long_option {
    std::string_view name;       // without the two dashes
    std::string_view value_name; // what the value is, for the help; empty: takes no value
    std::string_view help;       // one line
    // Stores the option in the settings; returns the message that ends the run, or nothing.
    std::string (*apply)(run_settings& settings, std::string_view value);
};

// Every long option, in the order the help lists them.
std::span<const long_option> list_long_options();

// The message for an argument that begins with a dash and names no option: `arg` as given, the
// option it most likely meant ("did you mean --refine?"), and where the options are listed.
std::string refuse_unknown_option(std::string_view arg);

} // namespace vardel
