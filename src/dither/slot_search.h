// Private to the ditherer: the palette search, inline so that the walk pays no call per pixel.
#pragma once

#include "dither/dither_steps.h"

#include <atomic>
#include <bit>
#include <cassert>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vardel {

// A color corrected by the error carried in: in the 6-bit form 6-bit levels that may leave
// 0..63 (they stay in -8..70), in the 5-bit form 5-bit levels within 0..31.
struct adjusted_color {
    std::int32_t blue = 0;
    std::int32_t green = 0;
    std::int32_t red = 0;
};

// The ditherer's weighted distance between an adjusted color and a palette color.
std::int32_t dither_distance(adjusted_color a, color6 p);

// The candidate slot nearest to `a`, the lowest slot on a tie, found with vectors of `width`
// (wide only where the processor has them: can_search_wide).
int find_slot(slot_search& search, adjusted_color a, search_width width = search_width::portable);

} // namespace vardel

namespace vardel::slot_search_detail {

// Adjusted levels of the 6-bit form run from -8 to 70: a level of 0..63 and a correction of
// -8..7.
inline constexpr std::int32_t lowest_level = -8;
inline constexpr std::int32_t level_count = 79;

// The vector search serves up to 256 candidates; the kept slots fit a byte.
inline constexpr std::size_t most_blocks = 256 / block_lanes;

#if defined(__SSE2__)

// Eight lanes of a block: its first half or its second.
struct half_levels {
    __m128i blue, green, red, unused;
};

inline half_levels load_half(const slot_block& b, std::size_t half) {
    const std::size_t at = 8 * half;
    auto load = [&](const auto& lanes) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.data() + at));
    };
    return {load(b.blue), load(b.green), load(b.red), load(b.unused)};
}

// Distances come flipped by 0x8000, so that signed comparisons order them; unused lanes hold the
// largest value.
inline __m128i order_distances(const half_levels& p, __m128i d) {
    return _mm_xor_si128(_mm_or_si128(d, p.unused), _mm_set1_epi16(static_cast<short>(0x8000)));
}

#endif

// The measure of the 6-bit form: dither_distance on 6-bit levels.
struct six_bit_measure {
    static constexpr std::int32_t lowest = lowest_level;
    static constexpr std::int32_t count = level_count;

    static std::int32_t distance(adjusted_color a, color6 p) { return dither_distance(a, p); }

#if defined(__SSE2__)
    // dither_distance to eight candidates in 16-bit lanes. With levels in -8..70 against 0..63
    // every difference is within 71, so each term and their sum stay below 2^16 (unsigned). A
    // weighted term w * d^2 >> 8 is the high half of (64 w) * (4 d^2), both of which fit 16 bits
    // (w is 508..772, and 4 d^2 at most 20164): one multiplication, exact.
    static __m128i distances(const half_levels& p, __m128i ab, __m128i ag, __m128i ar) {
        const __m128i db = _mm_sub_epi16(ab, p.blue), dg = _mm_sub_epi16(ag, p.green),
                      dr = _mm_sub_epi16(ar, p.red);
        const __m128i mean_64 = _mm_slli_epi16(_mm_srai_epi16(_mm_add_epi16(ab, p.blue), 1), 6);
        const __m128i blue_weight_64 = _mm_add_epi16(mean_64, _mm_set1_epi16(512 * 64 - 65536));
        const __m128i red_weight_64 = _mm_sub_epi16(_mm_set1_epi16(768 * 64 - 65536), mean_64);
        const __m128i db2 = _mm_add_epi16(db, db), dg2 = _mm_add_epi16(dg, dg),
                      dr2 = _mm_add_epi16(dr, dr);
        __m128i d = _mm_mulhi_epu16(blue_weight_64, _mm_mullo_epi16(db2, db2));
        d = _mm_add_epi16(d, _mm_mullo_epi16(dg2, dg2));
        d = _mm_add_epi16(d, _mm_mulhi_epu16(red_weight_64, _mm_mullo_epi16(dr2, dr2)));
        return order_distances(p, d);
    }
#endif
};

// The measure of the 5-bit form: the plain squared distance of 5-bit levels, which stay within
// 0..31 (the candidates hold their colors' 5-bit levels).
struct five_bit_measure {
    static constexpr std::int32_t lowest = 0;
    static constexpr std::int32_t count = 32;

    static std::int32_t distance(adjusted_color a, color6 p) {
        const std::int32_t db = a.blue - p.blue, dg = a.green - p.green, dr = a.red - p.red;
        return db * db + dg * dg + dr * dr;
    }

#if defined(__SSE2__)
    // At most 3 * 31^2 = 2883: any lane holds it.
    static __m128i distances(const half_levels& p, __m128i ab, __m128i ag, __m128i ar) {
        const __m128i db = _mm_sub_epi16(ab, p.blue), dg = _mm_sub_epi16(ag, p.green),
                      dr = _mm_sub_epi16(ar, p.red);
        const __m128i d =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(db, db), _mm_mullo_epi16(dg, dg)),
                          _mm_mullo_epi16(dr, dr));
        return order_distances(p, d);
    }
#endif
};

// The adjusted colors that a measure's kept slots cover, one byte each.
template <class Measure>
inline constexpr std::size_t adjusted_color_count =
    std::size_t{Measure::count} * Measure::count* Measure::count;

template <class Measure> inline bool in_level_range(adjusted_color a) {
    auto in = [](std::int32_t v) {
        return v >= Measure::lowest && v < Measure::lowest + Measure::count;
    };
    return in(a.blue) && in(a.green) && in(a.red);
}

template <class Measure> inline std::size_t adjusted_index(adjusted_color a) {
    constexpr std::size_t n = Measure::count;
    return (static_cast<std::size_t>(a.blue - Measure::lowest) * n +
            static_cast<std::size_t>(a.green - Measure::lowest)) *
               n +
           static_cast<std::size_t>(a.red - Measure::lowest);
}

inline color6 candidate_color(const slot_search& s, int i) {
    const slot_block& b = s.blocks[static_cast<std::size_t>(i) / block_lanes];
    const auto lane = static_cast<std::size_t>(i) % block_lanes;
    return {static_cast<std::uint8_t>(b.blue[lane]), static_cast<std::uint8_t>(b.green[lane]),
            static_cast<std::uint8_t>(b.red[lane])};
}

template <class Measure> inline int search_one_by_one(const slot_search& s, adjusted_color a) {
    int best_slot = s.first_slot;
    std::int32_t best = 0x40000000; // above any distance
    for (int i = 0; i < s.candidates; ++i) {
        const std::int32_t d = Measure::distance(a, candidate_color(s, i));
        if (d < best) { // strictly: a tie keeps the lower slot
            best = d;
            best_slot = s.first_slot + i;
        }
    }
    return best_slot;
}

#if defined(__SSE2__)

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

// `block_count` 0 stands for any number of blocks; 1 runs without a loop or a branch.
template <class Measure, std::size_t block_count>
inline int search_blocks(const slot_search& s, adjusted_color a) {
    const __m128i ab = _mm_set1_epi16(static_cast<short>(a.blue));
    const __m128i ag = _mm_set1_epi16(static_cast<short>(a.green));
    const __m128i ar = _mm_set1_epi16(static_cast<short>(a.red));
    const std::size_t n = 2 * (block_count != 0 ? block_count : s.blocks.size());
    __m128i d[2 * most_blocks];
    __m128i least = _mm_set1_epi16(0x7FFF);
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = Measure::distances(load_half(s.blocks[i / 2], i % 2), ab, ag, ar);
        least = _mm_min_epi16(least, d[i]);
    }
    least = lane_minimum(least);
    // The first lane that holds the smallest distance is the lowest slot that has it.
    if constexpr (block_count == 1) {
        const std::uint64_t lanes = equal_lanes(d[0], least) | equal_lanes(d[1], least) << 16;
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
template <class Measure, std::size_t block_count>
inline int search_in(const slot_search& s, adjusted_color a) {
#if defined(__SSE2__)
    if (in_level_range<Measure>(a) && s.blocks.size() <= most_blocks)
        return search_blocks<Measure, block_count>(s, a);
#endif
    return search_one_by_one<Measure>(s, a);
}

template <class Measure> inline int search(const slot_search& s, adjusted_color a) {
    if (s.blocks.size() == 1) return search_in<Measure, 1>(s, a);
    return search_in<Measure, 0>(s, a);
}

// The kept slots' bytes and the words of bits that say which are known, which bands on other
// threads read and write at the same time (std::atomic_ref where the library has it).
#if defined(__cpp_lib_atomic_ref)
inline std::uint64_t load_known(std::uint64_t& w) {
    return std::atomic_ref(w).load(std::memory_order_acquire);
}
inline void add_known(std::uint64_t& w, std::uint64_t bit) {
    std::atomic_ref(w).fetch_or(bit, std::memory_order_release);
}
inline std::uint8_t load_found(std::uint8_t& b) {
    return std::atomic_ref(b).load(std::memory_order_relaxed);
}
inline void store_found(std::uint8_t& b, std::uint8_t slot) {
    std::atomic_ref(b).store(slot, std::memory_order_relaxed);
}
#else
inline std::uint64_t load_known(std::uint64_t& w) { return __atomic_load_n(&w, __ATOMIC_ACQUIRE); }
inline void add_known(std::uint64_t& w, std::uint64_t bit) {
    __atomic_fetch_or(&w, bit, __ATOMIC_RELEASE);
}
inline std::uint8_t load_found(std::uint8_t& b) { return __atomic_load_n(&b, __ATOMIC_RELAXED); }
inline void store_found(std::uint8_t& b, std::uint8_t slot) {
    __atomic_store_n(&b, slot, __ATOMIC_RELAXED);
}
#endif

// The search for a palette that keeps what it finds, with `search` where it has not found the
// color yet. Bands walked side by side share the kept slots: a slot is only ever the one the
// search finds, so threads that find it at once write the same byte, and the bit that says it is
// known is set after it.
template <class Measure, class Search>
inline int find_kept_slot(slot_search& s, adjusted_color a, Search search) {
    const std::size_t i = adjusted_index<Measure>(a);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if ((load_known(s.known[i / 64]) & bit) != 0) return load_found(s.found[i]);
    const int slot = search(s, a);
    store_found(s.found[i], static_cast<std::uint8_t>(slot));
    add_known(s.known[i / 64], bit);
    return slot;
}

template <class Measure> inline int find_kept_slot(slot_search& s, adjusted_color a) {
    if (!in_level_range<Measure>(a)) return search<Measure>(s, a);
    return find_kept_slot<Measure>(
        s, a, [](const slot_search& k, adjusted_color c) { return search<Measure>(k, c); });
}

template <class Measure, class Use> decltype(auto) with_search_measured(slot_search& s, Use use) {
    if (s.candidates == 1) return use([&](adjusted_color) { return s.first_slot; });
    if (s.found) return use([&](adjusted_color a) { return find_kept_slot<Measure>(s, a); });
    if (s.blocks.size() == 1)
        return use([&](adjusted_color a) { return search_in<Measure, 1>(s, a); });
    return use([&](adjusted_color a) { return search_in<Measure, 0>(s, a); });
}

// The search of a walk whose palettes all have `block_count` blocks (0: any number), whether or
// not each keeps what it finds. A walk's adjusted levels never leave the measure's range (its
// colors are 6-bit levels).
template <class Measure, std::size_t block_count> struct walk_search {
    int operator()(slot_search& s, adjusted_color a) const {
        assert(in_level_range<Measure>(a));
        const auto each_time = [](const slot_search& k, adjusted_color c) {
#if defined(__SSE2__)
            return search_blocks<Measure, block_count>(k, c);
#else
            return search_one_by_one<Measure>(k, c);
#endif
        };
        if (s.found) return find_kept_slot<Measure>(s, a, each_time);
        return each_time(s, a);
    }
};

// Calls `use` with the search that suits the palette, a function from adjusted colors to slots
// chosen once, so that a caller with many pixels pays for the choice once.
template <class Use> decltype(auto) with_search_for(slot_search& s, Use use) {
    if (s.form == dither_form::five_bit) return with_search_measured<five_bit_measure>(s, use);
    return with_search_measured<six_bit_measure>(s, use);
}

} // namespace vardel::slot_search_detail
