// Merging classes into clusters, the pair that adds the least squared error first, among the
// near neighbours of each.
#include "common/threads.h"
#include "merge/merge_steps.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <queue>
#include <system_error>

namespace vardel::merge {
namespace {

// A cluster's mean feature, four times the mean of its block sums: the sums of 2x2 pixels,
// each a quarter level finer than a pixel's level. Whole numbers, so that distances are exact.
using mean_feature = std::array<std::int16_t, feature_size>;

// The block that shows block `b` of a feature mirrored by `f`.
constexpr std::size_t flipped_block(std::size_t b, flip f) {
    return flipped_offset(b, f, block_side, block_side);
}

mean_feature flip_feature(const mean_feature& m, flip f) {
    mean_feature out;
    for (std::size_t block = 0; block < block_side * block_side; ++block)
        for (std::size_t c = 0; c < 3; ++c) out[3 * block + c] = m[3 * flipped_block(block, f) + c];
    return out;
}

// Means differ by at most 4 * 252 a channel: squares and their sum fit 32 bits.
std::int32_t distance(const mean_feature& a, const mean_feature& b) {
    std::int32_t d = 0;
    for (std::size_t k = 0; k < feature_size; ++k) {
        const std::int32_t e = a[k] - b[k];
        d += e * e;
    }
    return d;
}

struct cluster {
    class_feature sum{}; // of all its tiles, mirrored to its first class
    mean_feature mean{};
    std::uint32_t weight = 0; // tiles
    std::vector<std::uint32_t> classes;
    std::vector<std::uint32_t> neighbours;
    std::uint32_t merges = 0; // stamps the pairs measured before the last merge
    bool alive = true;
    std::int32_t group = 0; // clusters of different groups never merge
};

void update_mean(cluster& c) {
    for (std::size_t k = 0; k < feature_size; ++k)
        c.mean[k] = static_cast<std::int16_t>((4 * c.sum[k] + c.weight / 2) / c.weight);
}

// A cluster seen from its neighbours: its mean mirrored every way that is allowed. A neighbour
// mirrored by f is as far from it as it is, mirrored by f, from the neighbour.
struct mirrored_means {
    std::array<mean_feature, flip_count> by_flip;
    flip flips = 1;
};

mirrored_means mirror_means(const cluster& c, flip flips) {
    mirrored_means m;
    m.flips = flips;
    for (flip f = 0; f < flips; ++f) m.by_flip[f] = flip_feature(c.mean, f);
    return m;
}

// The cost of merging: the squared error the merge adds to both clusters' means (Ward), with
// the mirroring of `b` that costs least, the first of equals.
struct pair_cost {
    double cost = 0;
    flip f = 0;
};

pair_cost measure_pair(const cluster& a, const mirrored_means& a_mirrored, const cluster& b) {
    std::int32_t best = 0;
    flip best_flip = 0;
    for (flip f = 0; f < a_mirrored.flips; ++f) {
        const std::int32_t d = distance(a_mirrored.by_flip[f], b.mean);
        if (f == 0 || d < best) {
            best = d;
            best_flip = f;
        }
    }
    const double wa = a.weight, wb = b.weight;
    return {wa * wb / (wa + wb) * best, best_flip};
}

// A cluster's cheapest pair, as it was when measured.
struct candidate {
    double cost = 0;
    std::uint32_t a = 0, b = 0;
    std::uint32_t a_merges = 0, b_merges = 0;
    flip f = 0; // b mirrored so is nearest a, and a mirrored so nearest b
};

// The cheapest first; on a tie the lowest pair, so that the order is the same everywhere.
struct costlier {
    bool operator()(const candidate& x, const candidate& y) const {
        if (x.cost != y.cost) return x.cost > y.cost;
        if (x.a != y.a) return x.a > y.a;
        return x.b > y.b;
    }
};

using candidate_queue = std::priority_queue<candidate, std::vector<candidate>, costlier>;

// Neighbours are found by sorting along this many fixed directions, each class taking those
// within `window` places on either side, and the nearest `kept_neighbours` of them kept.
constexpr std::size_t directions = 8;
constexpr std::size_t window = 4;
constexpr std::size_t kept_neighbours = 8;
constexpr std::size_t most_neighbours = 16; // of a grown cluster
// Clusters whose neighbours are found on one thread at a time, and enough of them for threads.
constexpr std::size_t clusters_per_part = 256;
constexpr std::size_t clusters_worth_threads = 4096;

// A mirroring that brings mirrored features to the same form: the light toward the top left.
flip upright_flip(const mean_feature& m, flip flips) {
    if (flips == 1) return 0;
    std::int64_t across = 0, down = 0;
    for (std::size_t block = 0; block < block_side * block_side; ++block) {
        const std::int64_t light = m[3 * block] + m[3 * block + 1] + m[3 * block + 2];
        across += light * (2 * static_cast<std::int64_t>(block % block_side) - 3);
        down += light * (2 * static_cast<std::int64_t>(block / block_side) - 3);
    }
    return static_cast<flip>((across > 0 ? 1 : 0) | (down > 0 ? 2 : 0));
}

// Fixed directions of small whole numbers from a fixed sequence, the same on every run.
std::vector<std::array<std::int64_t, feature_size>> list_directions() {
    std::vector<std::array<std::int64_t, feature_size>> list(directions);
    std::uint32_t state = 12345;
    for (auto& d : list)
        for (std::int64_t& v : d) {
            state = state * 1664525u + 1013904223u; // a full-period linear congruence
            v = static_cast<std::int64_t>(state >> 28) - 8;
        }
    return list;
}

// The nearest neighbours of every live cluster of its group, among those close along some
// direction, the live clusters' neighbours found side by side.
void find_neighbours(std::vector<cluster>& clusters, flip flips) {
    std::vector<std::uint32_t> live;
    for (std::uint32_t i = 0; i < clusters.size(); ++i)
        if (clusters[i].alive) live.push_back(i);
    std::vector<std::vector<std::uint32_t>> near(clusters.size());
    std::vector<std::pair<std::int64_t, std::uint32_t>> along(live.size());
    std::vector<mean_feature> upright(live.size());
    for (std::size_t k = 0; k < live.size(); ++k) {
        const mean_feature& m = clusters[live[k]].mean;
        upright[k] = flip_feature(m, upright_flip(m, flips));
    }
    for (const auto& direction : list_directions()) {
        for (std::size_t k = 0; k < live.size(); ++k) {
            std::int64_t v = 0;
            for (std::size_t i = 0; i < feature_size; ++i) v += direction[i] * upright[k][i];
            along[k] = {v, live[k]};
        }
        std::sort(along.begin(), along.end());
        for (std::size_t k = 0; k < along.size(); ++k)
            for (std::size_t j = k >= window ? k - window : 0;
                 j < std::min(along.size(), k + window + 1); ++j)
                if (j != k) near[along[k].second].push_back(along[j].second);
    }
    const std::size_t parts = (live.size() + clusters_per_part - 1) / clusters_per_part;
    const std::size_t threads =
        live.size() < clusters_worth_threads ? 1 : std::min(count_usable_cores(), most_threads);
    run_parts(parts, threads, [&](std::size_t part) {
        const std::size_t end = std::min(live.size(), (part + 1) * clusters_per_part);
        for (std::size_t k = part * clusters_per_part; k < end; ++k) {
            const std::uint32_t i = live[k];
            std::vector<std::uint32_t>& n = near[i];
            std::sort(n.begin(), n.end());
            n.erase(std::unique(n.begin(), n.end()), n.end());
            const mirrored_means mirrored = mirror_means(clusters[i], flips);
            std::vector<std::pair<double, std::uint32_t>> by_cost;
            for (const std::uint32_t j : n)
                if (clusters[j].group == clusters[i].group)
                    by_cost.push_back({measure_pair(clusters[i], mirrored, clusters[j]).cost, j});
            const std::size_t kept = std::min(by_cost.size(), kept_neighbours);
            std::partial_sort(by_cost.begin(), by_cost.begin() + static_cast<std::ptrdiff_t>(kept),
                              by_cost.end());
            clusters[i].neighbours.clear();
            for (std::size_t r = 0; r < kept; ++r)
                clusters[i].neighbours.push_back(by_cost[r].second);
        }
    });
}

// The cheapest pair of `a` with one of its neighbours of the same group, the lower number
// first on a tie; its neighbours renumbered to the clusters they now belong to, and only the
// nearest kept. Nothing when it has no neighbour left.
std::optional<candidate> cheapest_pair(std::vector<cluster>& clusters, std::uint32_t a,
                                       std::span<const std::uint32_t> root, flip flips) {
    cluster& c = clusters[a];
    for (std::uint32_t& n : c.neighbours) n = root[n];
    std::sort(c.neighbours.begin(), c.neighbours.end());
    c.neighbours.erase(std::unique(c.neighbours.begin(), c.neighbours.end()), c.neighbours.end());
    std::erase(c.neighbours, a);
    const mirrored_means mirrored = mirror_means(c, flips);
    std::vector<std::pair<pair_cost, std::uint32_t>> by_cost;
    for (const std::uint32_t n : c.neighbours)
        if (clusters[n].group == c.group)
            by_cost.push_back({measure_pair(c, mirrored, clusters[n]), n});
    if (by_cost.empty()) return std::nullopt;
    auto cheaper = [](const auto& x, const auto& y) {
        return x.first.cost != y.first.cost ? x.first.cost < y.first.cost : x.second < y.second;
    };
    if (by_cost.size() > most_neighbours) {
        std::partial_sort(by_cost.begin(), by_cost.begin() + most_neighbours, by_cost.end(),
                          cheaper);
        by_cost.resize(most_neighbours);
        c.neighbours.clear();
        for (const auto& [cost, n] : by_cost) c.neighbours.push_back(n);
    }
    const auto& [cost, n] = *std::min_element(by_cost.begin(), by_cost.end(), cheaper);
    return candidate{cost.cost, a, n, c.merges, clusters[n].merges, cost.f};
}

// Cluster b, mirrored by f, joins cluster a. `root` names the cluster of every class.
void join_clusters(std::vector<cluster>& clusters, std::uint32_t a, std::uint32_t b, flip f,
                   std::vector<std::uint32_t>& root) {
    cluster& into = clusters[a];
    cluster& gone = clusters[b];
    for (std::size_t block = 0; block < block_side * block_side; ++block)
        for (std::size_t c = 0; c < 3; ++c)
            into.sum[3 * block + c] += gone.sum[3 * flipped_block(block, f) + c];
    into.weight += gone.weight;
    update_mean(into);
    for (const std::uint32_t m : gone.classes) root[m] = a;
    // The shorter list moves, so that no class moves more than log2(classes) times.
    if (into.classes.size() < gone.classes.size()) std::swap(into.classes, gone.classes);
    into.classes.insert(into.classes.end(), gone.classes.begin(), gone.classes.end());
    for (const std::uint32_t n : gone.neighbours) into.neighbours.push_back(n);
    ++into.merges;
    gone = cluster{};
    gone.alive = false;
}

} // namespace

std::vector<class_join> cluster_classes(std::span<const class_feature> features,
                                        std::span<const tile_class> classes,
                                        std::span<const std::int32_t> class_groups,
                                        std::size_t wanted, bool flips_allowed) {
    const flip flips = flips_allowed ? flip_count : 1;
    std::vector<cluster> clusters(features.size());
    for (std::uint32_t i = 0; i < clusters.size(); ++i) {
        cluster& c = clusters[i];
        c.sum = features[i];
        c.weight = static_cast<std::uint32_t>(classes[i].members.size());
        update_mean(c);
        c.classes = {i};
        c.group = class_groups[i];
    }
    // The cluster that each class now belongs to; a cluster is numbered by its first class.
    std::vector<std::uint32_t> root(clusters.size());
    std::iota(root.begin(), root.end(), 0u);
    // Each cluster offers its cheapest pair. Merging never makes a pair cheaper than the
    // cheaper of the two merged clusters' pairs (Ward's cost), so a cluster whose pair has
    // changed since it was offered only needs to offer its cheapest pair again.
    std::vector<class_join> joins;
    std::size_t left = clusters.size();
    while (left > wanted) {
        find_neighbours(clusters, flips);
        candidate_queue queue;
        for (std::uint32_t i = 0; i < clusters.size(); ++i)
            if (clusters[i].alive)
                if (const std::optional<candidate> c = cheapest_pair(clusters, i, root, flips))
                    queue.push(*c);
        if (queue.empty()) break; // no two clusters of one group left
        while (left > wanted && !queue.empty()) {
            const candidate c = queue.top();
            queue.pop();
            if (!clusters[c.a].alive) continue;
            if (!clusters[c.b].alive || clusters[c.a].merges != c.a_merges ||
                clusters[c.b].merges != c.b_merges) {
                if (const std::optional<candidate> again =
                        cheapest_pair(clusters, c.a, root, flips))
                    queue.push(*again);
                continue;
            }
            const std::uint32_t into = std::min(c.a, c.b), gone = std::max(c.a, c.b);
            join_clusters(clusters, into, gone, c.f, root);
            joins.push_back({into, gone, c.f});
            --left;
            if (const std::optional<candidate> next = cheapest_pair(clusters, into, root, flips))
                queue.push(*next);
        }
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
