// The ditherer's color distance.
#include "dither/slot_search.h"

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

} // namespace vardel
