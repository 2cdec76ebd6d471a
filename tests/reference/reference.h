// The stages that the program makes fast, kept as they were first written, for the tests to
// compare against and the benchmark to time beside them.
#pragma once

#include "common/common.h"

#include <cstddef>
#include <span>

namespace vardel::reference {

// One walk of the whole tree for every merge; the same arguments and result as
// vardel::reduce_colors.
std::size_t reduce_colors(std::span<const color6> colors, std::span<color6> out, int bits = 6);

} // namespace vardel::reference
