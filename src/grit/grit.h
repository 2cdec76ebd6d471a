// grit's command line: `vardel grit SOURCE... [options]`, with each source's .grit file, writing
// the files grit writes.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace vardel {

// Runs grit's command line (the arguments after "grit"), printing every message on `out`.
// Returns the exit status: 0 when every source was converted and written, 1 on any failure.
int run_grit(std::span<const std::string_view> args, std::ostream& out);

} // namespace vardel
