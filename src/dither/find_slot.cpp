// The palette search: every candidate at once, sixteen to a block, and in large palettes the slot
// found for each adjusted color kept for the next pixel of that color.
#include "dither/wide_search.h"

#if defined(VARDEL_WIDE_SEARCH)
#include <cpuid.h>
#endif

namespace vardel {
namespace {

using namespace slot_search_detail;

// One block the vector search is about as quick as a lookup; beyond, a palette keeps what it
// finds once it serves enough pixels to pay for the memory (one byte per adjusted color).
constexpr std::size_t blocks_searched_each_time = 1;
constexpr std::size_t searches_worth_keeping = 4096;

#if defined(VARDEL_WIDE_SEARCH)
bool in_range_for(const slot_search& s, adjusted_color a) {
    return s.form == dither_form::five_bit ? in_level_range<five_bit_measure>(a)
                                           : in_level_range<six_bit_measure>(a);
}

VARDEL_WIDE int find_slot_wide(slot_search& s, adjusted_color a) {
    if (s.form == dither_form::five_bit) return wide_walk_search<five_bit_measure, 0>{}(s, a);
    return wide_walk_search<six_bit_measure, 0>{}(s, a);
}
#endif

} // namespace

#if defined(VARDEL_WIDE_SEARCH)
// AVX2, and the system saving the vector registers (XCR0's SSE and AVX state) when it switches
// threads.
bool ask_for_avx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned state = 0, high = 0;
    __asm__("xgetbv" : "=a"(state), "=d"(high) : "c"(0));
    if ((state & 6) != 6) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}
#endif

bool can_search_wide() {
#if defined(VARDEL_WIDE_SEARCH)
    // Asked once, when the first walk needs it: a virtual machine answers cpuid slowly, and the
    // compiler's own check asks at every start of the program, small pictures too.
    static const bool wide = ask_for_avx2();
    return wide;
#else
    return false;
#endif
}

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
    s.blocks.resize((static_cast<std::size_t>(s.candidates) + block_lanes - 1) / block_lanes);
    for (std::size_t i = 0; i < block_lanes * s.blocks.size(); ++i) {
        slot_block& b = s.blocks[i / block_lanes];
        const std::size_t lane = i % block_lanes;
        if (i < static_cast<std::size_t>(s.candidates)) {
            const color6 c = pal[static_cast<std::size_t>(s.first_slot) + i];
            b.blue[lane] = level(c.blue);
            b.green[lane] = level(c.green);
            b.red[lane] = level(c.red);
        } else {
            b.unused[lane] = 0xFFFF;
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

int find_slot(slot_search& s, adjusted_color a, search_width width) {
#if defined(VARDEL_WIDE_SEARCH)
    if (width == search_width::wide && in_range_for(s, a)) return find_slot_wide(s, a);
#endif
    (void)width;
    return with_search_for(s, [&](auto find) { return find(a); });
}

} // namespace vardel
