// The ditherer's color distance and palette search.
#include "dither/dither.h"

namespace vardel {

std::int32_t dither_distance(adjusted_color a, color6 p) {
    // Red weighs more where blue is dark, blue more where it is bright; the mean is taken from
    // blue, the first byte of a color, and shifts round toward minus infinity.
    const std::int32_t mean = (a.blue + p.blue) >> 1;
    const std::int32_t db = a.blue - p.blue;
    const std::int32_t dg = a.green - p.green;
    const std::int32_t dr = a.red - p.red;
    // Each weighted term is shifted on its own; neither is ever negative (mean >= -4).
    return (((mean + 512) * db * db) >> 8) + 4 * dg * dg + (((768 - mean) * dr * dr) >> 8);
}

int find_nearest_slot(adjusted_color a, std::span<const color6> pal, int pal_size) {
    const int first = first_color_slot(pal_size);
    const int end = pal_size == 0 ? 16 : pal_size;
    int best_slot = 0;
    std::int32_t best = 0x40000000; // above any distance of levels in -8..70
    for (int s = first; s < end; ++s) {
        const std::int32_t d = dither_distance(a, pal[static_cast<std::size_t>(s)]);
        if (d < best) { // strictly: a tie keeps the lower slot
            best = d;
            best_slot = s;
        }
    }
    return best_slot;
}

} // namespace vardel
