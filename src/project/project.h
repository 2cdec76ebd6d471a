// vardel build: a whole game's graphics in one command, from a project file (vardel.toml) or from
// a folder's pictures and their side files, with the palette banks and video memory planned
// across the assets, converted in parallel and only where something changed.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace vardel {

// Runs `vardel build [--jobs=N] [--out=FOLDER] [DIR]`, `args` the words after "build": plans,
// converts and writes the project of DIR (the current folder by default), printing its messages
// and a summary on `out`, and a progress line where `out` is a terminal (`terminal`) and the
// work takes more than a second. Returns the exit status: 0, or 1 on any failure, after which
// nothing has been written.
int run_build(std::span<const std::string_view> args, std::ostream& out, bool terminal);

} // namespace vardel
