// The nearest color of every palette for every color of the picture.
#include "refine/refine_steps.h"

namespace vardel::refine {
namespace {

std::uint16_t squared_distance(color6 a, color6 b) {
    const int blue = a.blue - b.blue, green = a.green - b.green, red = a.red - b.red;
    return static_cast<std::uint16_t>(blue * blue + green * green + red * red); // at most 11907
}

} // namespace

void fill_nearest_table(const color_index& index, std::span<const palette> palette_set,
                        int pal_size, nearest_table& table) {
    const std::size_t pal_cnt = palette_set.size();
    const auto first = static_cast<std::size_t>(first_color_slot(pal_size));
    table.pal_cnt = pal_cnt;
    table.error.resize(index.colors.size() * pal_cnt);
    table.slot.resize(index.colors.size() * pal_cnt);
    for (std::size_t c = 0; c < index.colors.size(); ++c) {
        const color6 color = index.colors[c];
        for (std::size_t g = 0; g < pal_cnt; ++g) {
            const palette& pal = palette_set[g];
            std::uint16_t best = 0xffff;
            std::size_t best_slot = first;
            for (std::size_t s = first; s < pal.size(); ++s) {
                const std::uint16_t d = squared_distance(color, pal[s]);
                if (d < best) {
                    best = d;
                    best_slot = s;
                }
            }
            table.error[c * pal_cnt + g] = best;
            table.slot[c * pal_cnt + g] = static_cast<std::uint8_t>(best_slot);
        }
    }
}

} // namespace vardel::refine
