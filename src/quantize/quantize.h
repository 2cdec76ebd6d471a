// The octree color reducer.
#pragma once

#include "common/common.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// Reduces `colors` (repeats count once each) to at most out.size() representative colors,
// written to `out` from entry 0 without gaps, and returns how many were written. `bits` is the
// depth of the tree, 6 for 6-bit levels: every leaf then holds one exact color. The colors come
// out in tree order: unmerged colors ascending by their interleaved red-green-blue bits, a
// merged node after everything left below it. Entries after the last one written are untouched.
// Levels must be 6-bit (0..63); a depth above 6 tells no more colors apart than 6 does.
std::size_t reduce_colors(std::span<const color6> colors, std::span<color6> out, int bits = 6);

// How often each 6-bit color occurs among the colors counted so far, for a list that comes in
// pieces. A few colors are kept as a list; many are tallied in a table of all 2^18 colors, made
// the first time it is needed and kept for the next reductions. One color_counts serves any
// number of reductions in turn: each one leaves it empty.
struct color_counts {
    std::vector<std::uint32_t> codes; // while few: the tree code of every color counted
    std::vector<std::uint32_t> table; // once many: how often each tree code occurs
    bool in_table = false;            // the colors counted so far are in the table
};

void count_colors(color_counts& counts, std::span<const color6> colors);

// Reduces the counted colors as reduce_colors reduces a list that holds each of them as often,
// and leaves `counts` empty.
std::size_t reduce_counted_colors(color_counts& counts, std::span<color6> out, int bits = 6);

} // namespace vardel
