// Merging classes into clusters in rounds, each round the cheapest pairs of near neighbours.
#include "common/threads.h"
#include "merge/merge_steps.h"

#include <algorithm>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vardel::merge {
namespace {

// The block that shows block `b` of a feature mirrored by `f`.
constexpr std::size_t flipped_block(std::size_t b, flip f) {
    return flipped_offset(b, f, block_side, block_side);
}

class_feature flip_feature(const class_feature& m, flip f) {
    if (f == 0) return m;
    class_feature out;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t from = flipped_block(block, f);
        for (std::size_t c = 0; c < 3; ++c) out[3 * block + c] = m[3 * from + c];
        out[opacity_start + block] = m[opacity_start + from];
    }
    return out;
}

// The squared distance of two features, opacity counting twice: a pixel shown where it was
// transparent (or the other way) costs more than any color can. At most 48 * 252^2 +
// 16 * 504^2: it fits 32 bits.
std::int32_t distance(const class_feature& a, const class_feature& b) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero;
    for (std::size_t k = 0; k < feature_size; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + k));
        __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
        __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
        if (k == opacity_start) {
            low = _mm_add_epi16(low, low);
            high = _mm_add_epi16(high, high);
        }
        sum =
            _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
#else
    std::int32_t d = 0;
    for (std::size_t k = 0; k < feature_size; ++k) {
        std::int32_t e = std::int32_t{a[k]} - b[k];
        if (k >= opacity_start) e *= 2;
        d += e * e;
    }
    return d;
#endif
}

static_assert(opacity_start % 16 == 0 && feature_size % 16 == 0);

// The cost of merging: the squared error the merge adds to both clusters' means (Ward).
struct pair_cost {
    double cost = std::numeric_limits<double>::infinity();
    std::uint32_t other = 0;
};

bool cheaper(const pair_cost& x, const pair_cost& y) {
    return x.cost != y.cost ? x.cost < y.cost : x.other < y.other;
}

pair_cost measure_pair(const class_feature& a, std::uint32_t wa, const class_feature& b,
                       std::uint32_t wb, std::uint32_t other) {
    const double x = wa, y = wb;
    return {x * y / (x + y) * distance(a, b), other};
}

// Neighbours are found by sorting along this many fixed directions, this many at a time, each
// cluster taking those within `window` places on either side, and the nearest `kept_neighbours`
// of them kept; a grown cluster keeps up to `most_neighbours`, its own and those of the cluster
// it took in.
constexpr std::size_t directions = 8;
constexpr std::size_t directions_at_once = 2;
constexpr std::size_t window = 4;
constexpr std::size_t kept_neighbours = 8;
constexpr std::size_t most_neighbours = 8;
// Clusters measured on one thread at a time, and enough of them for threads.
constexpr std::size_t clusters_per_part = 512;
constexpr std::size_t clusters_worth_threads = 4096;
// The merges of a round, as a share of those still to make: fewer make the rounds follow the
// cheapest pairs more closely, more make fewer rounds.
constexpr std::size_t share_of_merges = 8;

// A mirroring that brings mirrored features to the same form: the light toward the top left.
flip upright_flip(const class_feature& m, flip flips) {
    if (flips == 1) return 0;
    std::int64_t across = 0, down = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::int64_t light = m[3 * block] + m[3 * block + 1] + m[3 * block + 2];
        across += light * (2 * static_cast<std::int64_t>(block % block_side) - 3);
        down += light * (2 * static_cast<std::int64_t>(block / block_side) - 3);
    }
    return static_cast<flip>((across > 0 ? 1 : 0) | (down > 0 ? 2 : 0));
}

// The clusters, each mean kept in its upright form (see upright_flip), so that mirrored tiles
// meet without trying each mirroring: `frame` mirrors a cluster's first class to that form.
struct cluster_set {
    std::vector<class_feature> means;
    std::vector<flip> frame;
    std::vector<std::uint32_t> weight; // tiles
    std::vector<std::array<std::uint32_t, most_neighbours>> neighbours;
    std::vector<std::uint8_t> neighbour_count;
    std::vector<pair_cost> best;        // the cheapest pair, as last measured
    std::vector<std::uint32_t> parent;  // the cluster a class's cluster joined, or itself
    std::vector<std::uint32_t> changed; // the round it last merged in, plus one; 0: never
    std::vector<std::uint32_t> live;    // the numbers of the clusters left, in order
    std::vector<std::uint32_t> offers;  // a round's, kept for the next one
    flip flips = 1;
};

std::size_t threads_for(std::size_t clusters) {
    return clusters < clusters_worth_threads ? 1 : std::min(count_usable_cores(), most_threads);
}

template <class Job> void for_each_live(const cluster_set& s, Job&& job) {
    const std::size_t parts = (s.live.size() + clusters_per_part - 1) / clusters_per_part;
    run_parts(parts, threads_for(s.live.size()), [&](std::size_t part) {
        const std::size_t end = std::min(s.live.size(), (part + 1) * clusters_per_part);
        for (std::size_t k = part * clusters_per_part; k < end; ++k) job(k, s.live[k]);
    });
}

// Fixed directions of small whole numbers from a fixed sequence, the same on every run.
std::vector<std::array<std::int32_t, feature_size>> list_directions() {
    std::vector<std::array<std::int32_t, feature_size>> list(directions);
    std::uint32_t state = 12345;
    for (auto& d : list)
        for (std::int32_t& v : d) {
            state = state * 1664525u + 1013904223u; // a full-period linear congruence
            v = static_cast<std::int32_t>(state >> 28) - 8;
        }
    return list;
}

// Measures the pairs of cluster `i` with each of `near` and keeps the cheapest `most` in its
// list, cheapest first.
void measure_neighbours(cluster_set& s, std::uint32_t i, std::span<const std::uint32_t> near,
                        std::size_t most) {
    std::array<pair_cost, most_neighbours + directions_at_once * 2 * window> costs;
    for (std::size_t r = 0; r < near.size(); ++r)
        costs[r] =
            measure_pair(s.means[i], s.weight[i], s.means[near[r]], s.weight[near[r]], near[r]);
    const std::size_t kept = std::min(near.size(), most);
    std::partial_sort(costs.begin(), costs.begin() + static_cast<std::ptrdiff_t>(kept),
                      costs.begin() + static_cast<std::ptrdiff_t>(near.size()), cheaper);
    for (std::size_t r = 0; r < kept; ++r) s.neighbours[i][r] = costs[r].other;
    s.neighbour_count[i] = static_cast<std::uint8_t>(kept);
    s.best[i] = kept > 0 ? costs[0] : pair_cost{};
}

// The live clusters' nearest neighbours among those close along some direction, together with
// those already in their lists.
void find_neighbours(cluster_set& s) {
    const std::size_t n = s.live.size();
    const auto all_directions = list_directions();
    // Each direction of a batch: the live clusters (by their places in `live`) in the order of
    // their values along it, below each its value, and where each of them stands.
    std::vector<std::vector<std::uint64_t>> along(directions_at_once);
    std::vector<std::vector<std::uint32_t>> rank(directions_at_once);
    for (std::size_t first = 0; first < directions; first += directions_at_once) {
        run_parts(
            directions_at_once, std::min(directions_at_once, threads_for(n)), [&](std::size_t d) {
                const auto& direction = all_directions[first + d];
                along[d].resize(n);
                for (std::size_t k = 0; k < n; ++k) {
                    const class_feature& m = s.means[s.live[k]];
                    std::int32_t v = 0;
                    for (std::size_t i = 0; i < feature_size; ++i) v += direction[i] * m[i];
                    // Sorted by the value, then by place: biased to stay unsigned.
                    along[d][k] =
                        (std::uint64_t{static_cast<std::uint32_t>(v) ^ 0x80000000u} << 32) | k;
                }
                std::sort(along[d].begin(), along[d].end());
                rank[d].resize(n);
                for (std::size_t p = 0; p < n; ++p)
                    rank[d][static_cast<std::uint32_t>(along[d][p])] =
                        static_cast<std::uint32_t>(p);
            });
        for_each_live(s, [&](std::size_t k, std::uint32_t i) {
            std::array<std::uint32_t, most_neighbours + directions_at_once * 2 * window> near;
            std::size_t count = s.neighbour_count[i];
            std::copy_n(s.neighbours[i].begin(), count, near.begin());
            for (std::size_t d = 0; d < directions_at_once; ++d) {
                const std::size_t p = rank[d][k];
                for (std::size_t q = p >= window ? p - window : 0; q < std::min(n, p + window + 1);
                     ++q)
                    if (q != p) near[count++] = s.live[static_cast<std::uint32_t>(along[d][q])];
            }
            std::sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(count));
            count = static_cast<std::size_t>(
                std::unique(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(count)) -
                near.begin());
            measure_neighbours(s, i, std::span(near).first(count), kept_neighbours);
        });
    }
}

// Measures again the pairs of the clusters that merged in round `round`, or whose neighbours
// did: their neighbours renumbered to the clusters they now belong to.
void measure_changed(cluster_set& s, std::uint32_t round) {
    for_each_live(s, [&](std::size_t, std::uint32_t i) {
        const std::uint8_t count = s.neighbour_count[i];
        bool stale = s.changed[i] == round;
        for (std::uint8_t r = 0; r < count && !stale; ++r)
            stale = s.changed[s.neighbours[i][r]] == round;
        if (!stale) return;
        std::array<std::uint32_t, most_neighbours> near;
        std::size_t kept = 0;
        for (std::uint8_t r = 0; r < count; ++r) {
            const std::uint32_t j = s.parent[s.neighbours[i][r]];
            if (j != i && std::find(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(kept),
                                    j) == near.begin() + static_cast<std::ptrdiff_t>(kept))
                near[kept++] = j;
        }
        measure_neighbours(s, i, std::span(near).first(kept), most_neighbours);
    });
}

// Cluster b joins cluster a, their upright forms laid on each other: its mean weighed in, and
// its neighbours taken in turn with a's, the nearest of each first. Returns the mirroring that
// brings b's first class onto a's.
flip join_clusters(cluster_set& s, std::uint32_t a, std::uint32_t b) {
    const flip f = static_cast<flip>(s.frame[a] ^ s.frame[b]);
    const std::uint32_t wa = s.weight[a], wb = s.weight[b], w = wa + wb;
    class_feature mean;
    for (std::size_t k = 0; k < feature_size; ++k)
        mean[k] = static_cast<std::uint8_t>((wa * s.means[a][k] + wb * s.means[b][k] + w / 2) / w);
    const flip upright = upright_flip(mean, s.flips);
    s.means[a] = flip_feature(mean, upright);
    s.frame[a] = static_cast<flip>(s.frame[a] ^ upright);
    s.weight[a] = w;
    std::array<std::uint32_t, most_neighbours> joined;
    std::size_t count = 0;
    const std::uint8_t na = s.neighbour_count[a], nb = s.neighbour_count[b];
    for (std::size_t r = 0; count < most_neighbours && (r < na || r < nb); ++r) {
        if (r < na) joined[count++] = s.neighbours[a][r];
        if (r < nb && count < most_neighbours) joined[count++] = s.neighbours[b][r];
    }
    s.neighbours[a] = joined;
    s.neighbour_count[a] = static_cast<std::uint8_t>(count);
    s.neighbour_count[b] = 0;
    s.parent[b] = a;
    return f;
}

// One round: of the clusters' cheapest pairs, the cheapest first, each pair whose clusters no
// pair of the round took yet, up to `most` merges. Returns the merges made.
std::size_t merge_round(cluster_set& s, std::size_t most, std::uint32_t round,
                        std::vector<class_join>& joins) {
    // Each live cluster with a neighbour offers its cheapest pair, held by its number alone.
    std::vector<std::uint32_t>& offers = s.offers;
    offers.clear();
    for (const std::uint32_t i : s.live)
        if (s.neighbour_count[i] > 0) offers.push_back(i);
    const auto first_offer = [&](std::uint32_t x, std::uint32_t y) {
        const pair_cost &a = s.best[x], &b = s.best[y];
        if (a.cost != b.cost) return a.cost < b.cost;
        const std::uint32_t x_low = std::min(x, a.other), y_low = std::min(y, b.other);
        if (x_low != y_low) return x_low < y_low;
        return x < y;
    };
    // The cheapest few offers in order, more only if pairs taken already leave too few.
    std::size_t sorted = 0;
    std::size_t made = 0;
    for (std::size_t at = 0; at < offers.size() && made < most; ++at) {
        if (at == sorted) {
            const std::size_t end = std::min(offers.size(), sorted + 4 * (most - made) + 16);
            const auto from = offers.begin() + static_cast<std::ptrdiff_t>(sorted);
            const auto to = offers.begin() + static_cast<std::ptrdiff_t>(end);
            std::nth_element(from, to - 1, offers.end(), first_offer);
            std::sort(from, to, first_offer);
            sorted = end;
        }
        const std::uint32_t i = offers[at], j = s.best[i].other;
        if (s.changed[i] == round || s.changed[j] == round) continue;
        const std::uint32_t into = std::min(i, j), gone = std::max(i, j);
        joins.push_back({into, gone, join_clusters(s, into, gone)});
        s.changed[into] = s.changed[gone] = round;
        ++made;
    }
    // The clusters gone this round are named in lists until the next measures renumber them:
    // `parent` takes them one step, to the clusters that took them in, live ones.
    std::erase_if(s.live, [&](std::uint32_t i) { return s.parent[i] != i; });
    return made;
}

} // namespace

std::vector<class_join> cluster_classes(std::vector<class_feature> features,
                                        std::span<const std::uint32_t> weights, std::size_t wanted,
                                        bool flips_allowed) {
    const std::size_t count = features.size();
    cluster_set s;
    s.flips = flips_allowed ? flip_count : 1;
    s.means = std::move(features);
    s.frame.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        s.frame[i] = upright_flip(s.means[i], s.flips);
        s.means[i] = flip_feature(s.means[i], s.frame[i]);
    }
    s.weight.assign(weights.begin(), weights.end());
    s.neighbours.resize(count);
    s.neighbour_count.assign(count, 0);
    s.best.resize(count);
    s.parent.resize(count);
    std::iota(s.parent.begin(), s.parent.end(), 0u);
    s.changed.assign(count, 0);
    s.live = s.parent;
    s.offers.reserve(count);
    std::vector<class_join> joins;
    joins.reserve(count > wanted ? count - wanted : 0);
    std::uint32_t round = 0;
    bool refind = true; // find the lists from the directions, not from the last round's changes
    while (s.live.size() > wanted) {
        const bool fresh = refind;
        if (refind)
            find_neighbours(s);
        else
            measure_changed(s, round);
        refind = false;
        const std::size_t to_make = s.live.size() - wanted;
        const std::size_t made =
            merge_round(s, std::max<std::size_t>(1, to_make / share_of_merges), ++round, joins);
        if (made > 0) continue;
        if (fresh) break; // one cluster left, or no two that may merge
        refind = true;    // every list ran dry: look along the directions again
    }
    return joins;
}

std::vector<std::vector<clustered_class>>
clusters_after(std::span<const class_join> joins, std::size_t count, std::size_t class_count) {
    // Each class's cluster as a tree: the cluster it joined, mirrored so.
    std::vector<std::uint32_t> parent(class_count);
    std::iota(parent.begin(), parent.end(), 0u);
    std::vector<flip> to_parent(class_count, 0);
    for (std::size_t j = 0; j < count; ++j) {
        parent[joins[j].gone] = joins[j].into;
        to_parent[joins[j].gone] = joins[j].f;
    }
    // A cluster joins only one that began with a lower class, so parents come first.
    std::vector<flip> to_root(class_count, 0);
    std::vector<std::uint32_t> root(class_count);
    for (std::uint32_t c = 0; c < class_count; ++c) {
        root[c] = parent[c] == c ? c : root[parent[c]];
        to_root[c] = parent[c] == c ? 0 : static_cast<flip>(to_parent[c] ^ to_root[parent[c]]);
    }
    std::vector<std::uint32_t> number(class_count, 0);
    std::vector<std::vector<clustered_class>> clusters;
    for (std::uint32_t c = 0; c < class_count; ++c) {
        if (root[c] == c) {
            number[c] = static_cast<std::uint32_t>(clusters.size());
            clusters.emplace_back();
        }
        clusters[number[root[c]]].push_back({c, to_root[c]});
    }
    return clusters;
}

} // namespace vardel::merge
