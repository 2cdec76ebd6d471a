// The octree color reducer.
#pragma once

#include "common/common.h"

#include <cstddef>
#include <span>

namespace vardel {

// Reduces `colors` (repeats count once each) to at most out.size() representative colors,
// written to `out` from entry 0 without gaps, and returns how many were written. `bits` is the
// depth of the tree, 6 for 6-bit levels: every leaf then holds one exact color. The colors come
// out in tree order: unmerged colors ascending by their interleaved red-green-blue bits, a
// merged node after everything left below it. Entries after the last one written are untouched.
std::size_t reduce_colors(std::span<const color6> colors, std::span<color6> out, int bits = 6);

} // namespace vardel
