// The palette search: every candidate at once, eight to a vector, and in large palettes the slot
// found for each adjusted color kept for the next pixel of that color.
#include "dither/slot_search.h"

namespace vardel {
namespace {

using namespace slot_search_detail;

// Up to two blocks the vector search is about as quick as a lookup; beyond, a palette keeps what
// it finds once it serves enough pixels to pay for the memory (one byte per adjusted color).
constexpr std::size_t blocks_searched_each_time = 2;
constexpr std::size_t searches_worth_keeping = 4096;

} // namespace

slot_search prepare_slot_search(std::span<const color6> pal, palette_layout layout,
                                std::size_t searches, dither_form form) {
    const bool five_bit = form == dither_form::five_bit;
    slot_search s;
    s.form = form;
    s.color_bits = layout.color_bits;
    // The candidates' levels as the form reads them: 6-bit ones, or the console's.
    const auto level = [&](std::uint8_t l) {
        return static_cast<std::int16_t>(five_bit ? console_level(l, layout.color_bits) : l);
    };
    s.first_slot = layout.first_color;
    s.candidates = layout.colors();
    s.blocks.resize(static_cast<std::size_t>(s.candidates + 7) / 8);
    for (std::size_t i = 0; i < 8 * s.blocks.size(); ++i) {
        slot_block& b = s.blocks[i / 8];
        if (i < static_cast<std::size_t>(s.candidates)) {
            const color6 c = pal[static_cast<std::size_t>(s.first_slot) + i];
            b.blue[i % 8] = level(c.blue);
            b.green[i % 8] = level(c.green);
            b.red[i % 8] = level(c.red);
        } else {
            b.unused[i % 8] = 0xFFFF;
        }
    }
    if (s.blocks.size() > blocks_searched_each_time && s.blocks.size() <= most_blocks &&
        searches >= searches_worth_keeping) {
        // Never read before it is written, so the pages that no color reaches are never touched.
        const std::size_t colors = five_bit ? adjusted_color_count<five_bit_measure>
                                            : adjusted_color_count<six_bit_measure>;
        s.found = std::make_unique_for_overwrite<std::uint8_t[]>(colors);
        s.known.assign((colors + 63) / 64, 0);
    }
    return s;
}

int find_slot(slot_search& s, adjusted_color a) {
    return with_search_for(s, [&](auto find) { return find(a); });
}

} // namespace vardel
