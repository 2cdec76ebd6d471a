// Private to the reducer: tree codes, a color's path through the octree as one number, and
// the counted colors in code order.
#pragma once

#include "common/common.h"
#include "quantize/quantize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vardel {

// Level bit i becomes code bit 3i for blue, 3i + 1 for green and 3i + 2 for red, so code bits
// 3L..3L+2 are the child index at tree level L, and codes ascend in the tree's child order.
inline constexpr int tree_code_bits = 18;
inline constexpr std::uint32_t tree_code_count = std::uint32_t{1} << tree_code_bits;

namespace detail {

// A 6-bit level with two zero bits after each of its bits.
inline constexpr std::array<std::uint32_t, 64> spread_level = [] {
    std::array<std::uint32_t, 64> t{};
    for (std::uint32_t v = 0; v < 64; ++v)
        for (int i = 0; i < 6; ++i) t[v] |= ((v >> i) & 1u) << (3 * i);
    return t;
}();

// Nine code bits back to three bits of each level.
inline constexpr std::array<color6, 512> gather_levels = [] {
    std::array<color6, 512> t{};
    for (std::uint32_t v = 0; v < 512; ++v) {
        for (int i = 0; i < 3; ++i) {
            t[v].blue = static_cast<std::uint8_t>(t[v].blue | ((v >> (3 * i)) & 1u) << i);
            t[v].green = static_cast<std::uint8_t>(t[v].green | ((v >> (3 * i + 1)) & 1u) << i);
            t[v].red = static_cast<std::uint8_t>(t[v].red | ((v >> (3 * i + 2)) & 1u) << i);
        }
    }
    return t;
}();

} // namespace detail

// Levels above 63 lose their high bits, as they would on the way down a tree of depth 6.
constexpr std::uint32_t tree_code(color6 c) {
    return detail::spread_level[c.blue & 63u] | detail::spread_level[c.green & 63u] << 1 |
           detail::spread_level[c.red & 63u] << 2;
}

constexpr color6 color_for_code(std::uint32_t code) {
    const color6 low = detail::gather_levels[code & 511u];
    const color6 high = detail::gather_levels[(code >> 9) & 511u];
    return {static_cast<std::uint8_t>(high.blue << 3 | low.blue),
            static_cast<std::uint8_t>(high.green << 3 | low.green),
            static_cast<std::uint8_t>(high.red << 3 | low.red)};
}

// Sorts fewer than 2^32 unsigned numbers below 2^bits, a digit of at most eleven bits a pass
// from the lowest. The counts of every digit are taken in one read of the numbers.
template <class T> void radix_sort(std::vector<T>& values, int bits) {
    const int passes = (bits + 10) / 11;
    if (passes == 0) return;
    const int digit_bits = (bits + passes - 1) / passes;
    const T digit_mask = (T{1} << digit_bits) - 1;
    const std::size_t digits = std::size_t{1} << digit_bits;
    std::vector<std::uint32_t> start(static_cast<std::size_t>(passes) * (digits + 1), 0);
    for (const T v : values)
        for (int p = 0; p < passes; ++p)
            ++start[static_cast<std::size_t>(p) * (digits + 1) +
                    static_cast<std::size_t>((v >> (p * digit_bits)) & digit_mask) + 1];
    std::vector<T> sorted(values.size());
    for (int p = 0; p < passes; ++p) {
        std::uint32_t* first = &start[static_cast<std::size_t>(p) * (digits + 1)];
        for (std::size_t i = 1; i <= digits; ++i) first[i] += first[i - 1];
        const int shift = p * digit_bits;
        for (const T v : values) sorted[first[(v >> shift) & digit_mask]++] = v;
        values.swap(sorted);
    }
}

struct counted_color {
    std::uint32_t code;
    std::uint32_t count; // how often the color occurs
};

// The colors counted so far, each once, ascending by code; `counts` is left empty.
std::vector<counted_color> take_counted_colors(color_counts& counts);

} // namespace vardel
