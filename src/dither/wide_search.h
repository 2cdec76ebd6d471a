// Private to the ditherer: the palette search on AVX2's vectors, sixteen candidates at once, for
// processors that have them. It finds what the portable search finds (the same distances in the
// same lanes, the lowest slot on a tie); only functions marked for AVX2 may use it.
#pragma once

#include "dither/slot_search.h"

#include <type_traits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VARDEL_WIDE_SEARCH 1
#include <immintrin.h>
#define VARDEL_WIDE __attribute__((target("avx2")))
#endif

namespace vardel::slot_search_detail {

#if defined(VARDEL_WIDE_SEARCH)

struct block_levels {
    __m256i blue, green, red, unused;
};

template <class Lanes> VARDEL_WIDE inline __m256i load_lanes(const Lanes& lanes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.data()));
}

VARDEL_WIDE inline block_levels load_block(const slot_block& b) {
    return {load_lanes(b.blue), load_lanes(b.green), load_lanes(b.red), load_lanes(b.unused)};
}

// The distances of six_bit_measure::distances, sixteen at once, unsigned; unused lanes hold the
// largest value.
VARDEL_WIDE inline __m256i six_bit_distances(const block_levels& p, __m256i ab, __m256i ag,
                                             __m256i ar) {
    const __m256i db = _mm256_sub_epi16(ab, p.blue), dg = _mm256_sub_epi16(ag, p.green),
                  dr = _mm256_sub_epi16(ar, p.red);
    const __m256i mean_64 =
        _mm256_slli_epi16(_mm256_srai_epi16(_mm256_add_epi16(ab, p.blue), 1), 6);
    const __m256i blue_weight_64 = _mm256_add_epi16(mean_64, _mm256_set1_epi16(512 * 64 - 65536));
    const __m256i red_weight_64 = _mm256_sub_epi16(_mm256_set1_epi16(768 * 64 - 65536), mean_64);
    const __m256i db2 = _mm256_add_epi16(db, db), dg2 = _mm256_add_epi16(dg, dg),
                  dr2 = _mm256_add_epi16(dr, dr);
    __m256i d = _mm256_mulhi_epu16(blue_weight_64, _mm256_mullo_epi16(db2, db2));
    d = _mm256_add_epi16(d, _mm256_mullo_epi16(dg2, dg2));
    d = _mm256_add_epi16(d, _mm256_mulhi_epu16(red_weight_64, _mm256_mullo_epi16(dr2, dr2)));
    return _mm256_or_si256(d, p.unused);
}

// The distances of five_bit_measure::distances, sixteen at once.
VARDEL_WIDE inline __m256i five_bit_distances(const block_levels& p, __m256i ab, __m256i ag,
                                              __m256i ar) {
    const __m256i db = _mm256_sub_epi16(ab, p.blue), dg = _mm256_sub_epi16(ag, p.green),
                  dr = _mm256_sub_epi16(ar, p.red);
    const __m256i d =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(db, db), _mm256_mullo_epi16(dg, dg)),
                         _mm256_mullo_epi16(dr, dr));
    return _mm256_or_si256(d, p.unused);
}

template <class Measure>
VARDEL_WIDE inline __m256i wide_distances(const slot_block& b, __m256i ab, __m256i ag, __m256i ar) {
    if constexpr (std::is_same_v<Measure, six_bit_measure>)
        return six_bit_distances(load_block(b), ab, ag, ar);
    else
        return five_bit_distances(load_block(b), ab, ag, ar);
}

// search_blocks on sixteen lanes a vector; `block_count` 0 stands for any number of blocks.
template <class Measure, std::size_t block_count>
VARDEL_WIDE inline int search_wide(const slot_search& s, adjusted_color a) {
    const __m256i ab = _mm256_set1_epi16(static_cast<short>(a.blue));
    const __m256i ag = _mm256_set1_epi16(static_cast<short>(a.green));
    const __m256i ar = _mm256_set1_epi16(static_cast<short>(a.red));
    const std::size_t n = block_count != 0 ? block_count : s.blocks.size();
    __m256i d[most_blocks];
    __m256i least = _mm256_set1_epi16(-1);
    for (std::size_t i = 0; i < n; ++i) {
        d[i] = wide_distances<Measure>(s.blocks[i], ab, ag, ar);
        least = _mm256_min_epu16(least, d[i]);
    }
    // The smallest of the sixteen lanes, in every lane; the first lane that holds it is the
    // lowest slot that has it.
    const __m128i halves =
        _mm_min_epu16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
    const __m256i smallest = _mm256_broadcastw_epi16(_mm_minpos_epu16(halves));
    for (std::size_t i = 0;; ++i) {
        const auto lanes =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(d[i], smallest)));
        if (block_count == 1 || lanes != 0)
            return s.first_slot + static_cast<int>(block_lanes * i) + std::countr_zero(lanes) / 2;
    }
}

template <class Measure, std::size_t block_count> struct search_each_time_wide {
    VARDEL_WIDE int operator()(const slot_search& s, adjusted_color a) const {
        return search_wide<Measure, block_count>(s, a);
    }
};

// walk_search on AVX2's vectors.
template <class Measure, std::size_t block_count> struct wide_walk_search {
    VARDEL_WIDE int operator()(slot_search& s, adjusted_color a) const {
        assert(in_level_range<Measure>(a));
        const search_each_time_wide<Measure, block_count> each_time;
        if (s.found) return find_kept_slot<Measure>(s, a, each_time);
        return each_time(s, a);
    }
};

#endif

} // namespace vardel::slot_search_detail
