// The color tally that the reducer starts from: the tree depends on nothing but how often each
// color occurs.
#include "quantize/color_code.h"
#include "quantize/quantize.h"

namespace vardel {

color_counts make_color_counts() {
    return {std::vector<std::uint32_t>(color_code_count, 0),
            std::vector<std::uint64_t>(color_code_count / 64, 0)};
}

void count_colors(color_counts& counts, std::span<const color6> colors) {
    std::uint32_t* const count = counts.counts.data();
    for (const color6 c : colors) {
        const std::uint32_t code = color_code(c);
        if (count[code]++ == 0) counts.present[code / 64] |= std::uint64_t{1} << (code % 64);
    }
}

} // namespace vardel
