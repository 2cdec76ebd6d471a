// Private to the ditherer: the palette search, inline so that the walk pays no call per pixel.
#pragma once

#include "dither/dither_steps.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vardel {

// A color corrected by the error carried in: levels may leave 0..63 (they stay in -8..70).
struct adjusted_color {
    std::int32_t blue = 0;
    std::int32_t green = 0;
    std::int32_t red = 0;
};

// The ditherer's weighted distance between an adjusted color and a palette color.
std::int32_t dither_distance(adjusted_color a, color6 p);

// The candidate slot nearest to `a`, the lowest slot on a tie.
int find_slot(slot_search& search, adjusted_color a);

} // namespace vardel

namespace vardel::slot_search_detail {

// An accumulator holds sixteen times the error still to apply, as a two's complement byte:
// additions wrap modulo 256, so the order in which the shares arrive makes no difference.
inline std::uint8_t wrap(std::int32_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value));
}

// The correction that an accumulator holds: its signed value divided by 16, rounded down.
inline std::int32_t correction(std::uint8_t acc) { return static_cast<std::int8_t>(acc) >> 4; }

// Adjusted levels run from -8 to 70: a level of 0..63 and a correction of -8..7.
inline constexpr std::int32_t lowest_level = -8;
inline constexpr std::int32_t level_count = 79;
inline constexpr std::size_t adjusted_color_count =
    std::size_t{level_count} * level_count * level_count;

// The vector search serves up to 256 candidates; the kept slots fit a byte.
inline constexpr std::size_t most_blocks = 256 / 8;

inline bool in_level_range(adjusted_color a) {
    auto in = [](std::int32_t v) { return v >= lowest_level && v < lowest_level + level_count; };
    return in(a.blue) && in(a.green) && in(a.red);
}

inline std::size_t adjusted_index(adjusted_color a) {
    return (static_cast<std::size_t>(a.blue - lowest_level) * level_count +
            static_cast<std::size_t>(a.green - lowest_level)) *
               level_count +
           static_cast<std::size_t>(a.red - lowest_level);
}

inline color6 candidate_color(const slot_search& s, int i) {
    const slot_block& b = s.blocks[static_cast<std::size_t>(i / 8)];
    const auto lane = static_cast<std::size_t>(i % 8);
    return {static_cast<std::uint8_t>(b.blue[lane]), static_cast<std::uint8_t>(b.green[lane]),
            static_cast<std::uint8_t>(b.red[lane])};
}

inline int search_one_by_one(const slot_search& s, adjusted_color a) {
    int best_slot = s.first_slot;
    std::int32_t best = 0x40000000; // above any distance
    for (int i = 0; i < s.candidates; ++i) {
        const std::int32_t d = dither_distance(a, candidate_color(s, i));
        if (d < best) { // strictly: a tie keeps the lower slot
            best = d;
            best_slot = s.first_slot + i;
        }
    }
    return best_slot;
}

#if defined(__SSE2__)

// floor(a * b / 256) from the two halves of the 32-bit products, for results that fit 16 bits.
inline __m128i times_over_256(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(a, b), 8),
                        _mm_srli_epi16(_mm_mullo_epi16(a, b), 8));
}

// dither_distance to eight candidates in 16-bit lanes. Each weighted term is a product of at
// most 22 bits taken apart in two halves; with levels in -8..70 against 0..63 every difference
// is within 71, so the terms and their sum stay below 2^16. The distances come flipped by 0x8000,
// so that signed comparisons order them; unused lanes hold the largest value.
inline __m128i block_distances(const slot_block& b, __m128i ab, __m128i ag, __m128i ar) {
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.blue.data()));
    const __m128i pg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.green.data()));
    const __m128i pr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.red.data()));
    const __m128i db = _mm_sub_epi16(ab, pb), dg = _mm_sub_epi16(ag, pg),
                  dr = _mm_sub_epi16(ar, pr);
    const __m128i mean = _mm_srai_epi16(_mm_add_epi16(ab, pb), 1);
    const __m128i blue_weight = _mm_add_epi16(mean, _mm_set1_epi16(512));
    const __m128i red_weight = _mm_sub_epi16(_mm_set1_epi16(768), mean);
    __m128i d = times_over_256(blue_weight, _mm_mullo_epi16(db, db));
    d = _mm_add_epi16(d, _mm_slli_epi16(_mm_mullo_epi16(dg, dg), 2));
    d = _mm_add_epi16(d, times_over_256(red_weight, _mm_mullo_epi16(dr, dr)));
    d = _mm_or_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.unused.data())));
    return _mm_xor_si128(d, _mm_set1_epi16(static_cast<short>(0x8000)));
}

// The smallest of eight lanes, in every lane.
inline __m128i lane_minimum(__m128i v) {
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_min_epi16(v, _mm_shufflelo_epi16(_mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)),
                                                _MM_SHUFFLE(2, 3, 0, 1)));
}

// Two mask bits per lane that equals `least`.
inline std::uint64_t equal_lanes(__m128i d, __m128i least) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(d, least)));
}

// `block_count` 0 stands for any number of blocks; 1 and 2 run without a loop or a branch.
template <std::size_t block_count>
inline int search_blocks(const slot_search& s, adjusted_color a) {
    const __m128i ab = _mm_set1_epi16(static_cast<short>(a.blue));
    const __m128i ag = _mm_set1_epi16(static_cast<short>(a.green));
    const __m128i ar = _mm_set1_epi16(static_cast<short>(a.red));
    const std::size_t n = block_count != 0 ? block_count : s.blocks.size();
    __m128i d[most_blocks];
    __m128i least = _mm_set1_epi16(0x7FFF);
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = block_distances(s.blocks[i], ab, ag, ar);
        least = _mm_min_epi16(least, d[i]);
    }
    least = lane_minimum(least);
    // The first lane that holds the smallest distance is the lowest slot that has it.
    if constexpr (block_count == 1 || block_count == 2) {
        std::uint64_t lanes = equal_lanes(d[0], least);
        if constexpr (block_count == 2) lanes |= equal_lanes(d[1], least) << 16;
        return s.first_slot + std::countr_zero(lanes) / 2;
    }
    for (std::size_t i = 0;; i += 4) {
        std::uint64_t lanes = 0;
        for (std::size_t k = 0; k < 4 && i + k < n; ++k)
            lanes |= equal_lanes(d[i + k], least) << (16 * k);
        if (lanes != 0) return s.first_slot + static_cast<int>(8 * i) + std::countr_zero(lanes) / 2;
    }
}

#endif

// The search over `block_count` blocks (0: any number), candidate by candidate where the
// vector search cannot serve.
template <std::size_t block_count> inline int search_in(const slot_search& s, adjusted_color a) {
#if defined(__SSE2__)
    if (in_level_range(a) && s.blocks.size() <= most_blocks)
        return search_blocks<block_count>(s, a);
#endif
    return search_one_by_one(s, a);
}

inline int search(const slot_search& s, adjusted_color a) {
    switch (s.blocks.size()) {
    case 1:
        return search_in<1>(s, a);
    case 2:
        return search_in<2>(s, a);
    default:
        return search_in<0>(s, a);
    }
}

// The search for a palette that keeps what it finds.
inline int find_kept_slot(slot_search& s, adjusted_color a) {
    if (!in_level_range(a)) return search(s, a);
    const std::size_t i = adjusted_index(a);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if ((s.known[i / 64] & bit) != 0) return s.found[i];
    const int slot = search(s, a);
    s.found[i] = static_cast<std::uint8_t>(slot);
    s.known[i / 64] |= bit;
    return slot;
}

// Calls `use` with the search that suits the palette, a function from adjusted colors to slots
// chosen once, so that a caller with many pixels pays for the choice once.
template <class Use> decltype(auto) with_search_for(slot_search& s, Use use) {
    if (s.candidates == 1) return use([&](adjusted_color) { return s.first_slot; });
    if (s.found) return use([&](adjusted_color a) { return find_kept_slot(s, a); });
    switch (s.blocks.size()) {
    case 1:
        return use([&](adjusted_color a) { return search_in<1>(s, a); });
    case 2:
        return use([&](adjusted_color a) { return search_in<2>(s, a); });
    default:
        return use([&](adjusted_color a) { return search_in<0>(s, a); });
    }
}

} // namespace vardel::slot_search_detail
