// The palette search as first written: every candidate slot, lowest slot on a tie.
#include "reference/reference.h"

namespace vardel::reference {

int find_nearest_slot(adjusted_color a, std::span<const color6> pal, palette_layout layout) {
    const int first = layout.first_color;
    const int end = layout.slots;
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

} // namespace vardel::reference
