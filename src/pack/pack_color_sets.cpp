// Bin packing of color sets that may share colors: the sets within others set aside, the rest
// merged pairwise while the most overlapping pairs fit a bin, then packed by decreasing size
// with a repair that forces a set in and takes others out.
#include "pack/pack.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <numeric>

namespace vardel {
namespace {

// The bits set in a word. Portable builds may not assume the processor's own count, and the
// library's stand-in for it is a call: this one is inline.
constexpr int count_bits(std::uint64_t w) {
    w -= (w >> 1) & 0x5555555555555555u;
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((w * 0x0101010101010101u) >> 56); // the bytes' counts summed
}

int count_colors(const color_set& s) {
    int n = 0;
    for (const std::uint64_t w : s) n += count_bits(w);
    return n;
}

int count_common(const color_set& a, const color_set& b) {
    int n = 0;
    for (std::size_t w = 0; w < a.size(); ++w) n += count_bits(a[w] & b[w]);
    return n;
}

color_set join(const color_set& a, const color_set& b) {
    color_set s;
    for (std::size_t w = 0; w < a.size(); ++w) s[w] = a[w] | b[w];
    return s;
}

bool holds(const color_set& outer, const color_set& inner) {
    for (std::size_t w = 0; w < outer.size(); ++w)
        if ((inner[w] & ~outer[w]) != 0) return false;
    return true;
}

template <class Use> void for_each_color(const color_set& s, Use use) {
    for (std::size_t w = 0; w < s.size(); ++w)
        for (std::uint64_t bits = s[w]; bits != 0; bits &= bits - 1)
            use(64 * w + static_cast<std::size_t>(std::countr_zero(bits)));
}

constexpr std::uint32_t no_set = 0xFFFFFFFF;

// The sets that no other set holds, largest first (equal sets: the first one); `held_by` names,
// for each of the others, a set that holds it.
std::vector<std::uint32_t> list_outer_sets(std::span<const color_set> sets,
                                           std::vector<std::uint32_t>& held_by) {
    std::vector<std::uint32_t> order(sets.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return count_colors(sets[a]) > count_colors(sets[b]);
    });
    held_by.assign(sets.size(), no_set);
    std::vector<std::uint32_t> outer;
    // The outer sets that hold each color: a set's holders all hold its rarest color.
    std::vector<std::vector<std::uint32_t>> with_color(most_set_colors);
    for (const std::uint32_t s : order) {
        std::size_t rarest = 0, fewest = SIZE_MAX;
        for_each_color(sets[s], [&](std::size_t c) {
            if (with_color[c].size() < fewest) {
                fewest = with_color[c].size();
                rarest = c;
            }
        });
        if (fewest != SIZE_MAX)
            for (const std::uint32_t o : with_color[rarest])
                if (holds(sets[o], sets[s])) {
                    held_by[s] = o;
                    break;
                }
        if (held_by[s] != no_set) continue;
        outer.push_back(s);
        for_each_color(sets[s], [&](std::size_t c) { with_color[c].push_back(s); });
    }
    return outer;
}

// Groups of sets that share one bin, with all their colors.
struct cluster {
    color_set colors{};
    int size = 0; // of colors
    std::vector<std::uint32_t> sets;
};

// How well two clusters go together: the colors they share over the colors of both; below zero
// when they do not fit one bin.
double closeness(const cluster& a, const cluster& b, int capacity) {
    const int common = count_common(a.colors, b.colors);
    const int both = a.size + b.size - common;
    return both > capacity ? -1.0 : static_cast<double>(common) / both;
}

// Merges the closest pair of clusters while more clusters than bins remain and some pair fits.
// Each cluster keeps its closest partner as it was when found, and finds it again when that
// partner or the cluster itself has grown since; a grown cluster offers itself to every other.
std::vector<cluster> merge_overlapping(std::span<const color_set> sets,
                                       std::span<const std::uint32_t> outer, int bins,
                                       int capacity) {
    std::vector<cluster> clusters;
    for (const std::uint32_t s : outer) clusters.push_back({sets[s], count_colors(sets[s]), {s}});
    const std::size_t n = clusters.size();
    std::vector<bool> alive(n, true);
    std::vector<std::uint32_t> grown(n, 0); // times each cluster has grown
    struct closest {
        double score = -1.0;
        std::size_t partner = 0;
        std::uint32_t grown = 0, partner_grown = 0; // as they were when found
    };
    std::vector<closest> best(n);
    auto find_partner = [&](std::size_t i) {
        best[i] = {-1.0, 0, grown[i], 0};
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || !alive[j]) continue;
            const double c = closeness(clusters[i], clusters[j], capacity);
            if (c > best[i].score) best[i] = {c, j, grown[i], grown[j]};
            if (c > best[j].score) best[j] = {c, i, grown[j], grown[i]};
        }
    };
    for (std::size_t i = 0; i < n; ++i) find_partner(i);
    for (std::size_t left = n; left > static_cast<std::size_t>(bins);) {
        std::size_t i = n;
        for (std::size_t k = 0; k < n; ++k)
            if (alive[k] && (i == n || best[k].score > best[i].score)) i = k;
        if (i == n || best[i].score < 0) break; // no pair fits a bin
        const std::size_t j = best[i].partner;
        if (!alive[j] || best[i].grown != grown[i] || best[i].partner_grown != grown[j]) {
            find_partner(i);
            continue;
        }
        const std::size_t into = std::min(i, j), gone = std::max(i, j);
        clusters[into].colors = join(clusters[into].colors, clusters[gone].colors);
        clusters[into].size = count_colors(clusters[into].colors);
        clusters[into].sets.insert(clusters[into].sets.end(), clusters[gone].sets.begin(),
                                   clusters[gone].sets.end());
        clusters[gone] = {};
        alive[gone] = false;
        best[gone].score = -1.0;
        ++grown[into];
        --left;
        find_partner(into);
    }
    std::vector<cluster> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (alive[i]) kept.push_back(std::move(clusters[i]));
    return kept;
}

// A bin: its colors, and how many of its sets hold each.
struct bin {
    color_set colors{};
    std::array<std::uint32_t, most_set_colors> holders{};
    int size = 0;
    std::vector<std::uint32_t> sets;
};

int added_colors(const bin& b, const color_set& s) {
    int n = 0;
    for (std::size_t w = 0; w < s.size(); ++w) n += count_bits(s[w] & ~b.colors[w]);
    return n;
}

// The colors that only this set holds in the bin.
int freed_colors(const bin& b, const color_set& s) {
    int n = 0;
    for_each_color(s, [&](std::size_t c) { n += b.holders[c] == 1; });
    return n;
}

void add_set(bin& b, const color_set& s, std::uint32_t index) {
    for_each_color(s, [&](std::size_t c) {
        if (b.holders[c]++ == 0) {
            b.colors[c / 64] |= std::uint64_t{1} << (c % 64);
            ++b.size;
        }
    });
    b.sets.push_back(index);
}

void remove_set(bin& b, const color_set& s, std::uint32_t index) {
    for_each_color(s, [&](std::size_t c) {
        if (--b.holders[c] == 0) {
            b.colors[c / 64] &= ~(std::uint64_t{1} << (c % 64));
            --b.size;
        }
    });
    b.sets.erase(std::find(b.sets.begin(), b.sets.end(), index));
}

constexpr int no_bin = -1;

// The bin that `s` adds the fewest colors to, the lowest on a tie; among those it fits when
// `fitting`, else among all but `barred`.
int best_bin(std::span<const bin> bins, const color_set& s, int capacity, bool fitting,
             int barred) {
    int best = no_bin, best_added = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const int added = added_colors(bins[i], s);
        if (fitting ? bins[i].size + added > capacity : static_cast<int>(i) == barred) continue;
        if (best == no_bin || added < best_added) {
            best = static_cast<int>(i);
            best_added = added;
        }
    }
    return best;
}

// The set to take out of an overfull bin: the one that frees the most colors, then the smallest,
// then the latest in; never `kept`, the set just forced in.
std::uint32_t set_to_take_out(const bin& b, std::span<const color_set> sets,
                              std::span<const int> sizes, std::uint32_t kept) {
    std::uint32_t best = kept;
    int best_freed = -1, best_size = 0;
    for (auto i = b.sets.rbegin(); i != b.sets.rend(); ++i) {
        if (*i == kept) continue;
        const int freed = freed_colors(b, sets[*i]), size = sizes[*i];
        if (freed > best_freed || (freed == best_freed && size < best_size)) {
            best = *i;
            best_freed = freed;
            best_size = size;
        }
    }
    return best;
}

// The repair's steps, each placing one set, and its work, counted in sets looked at: pictures
// made to fit need a few steps per set at most (those of the benchmark's packing report take
// at most 9000 of that work); those that do not fit give up within a few hundredths of a second.
constexpr std::size_t steps_at_least = 2000;
constexpr std::size_t steps_per_set = 64;
constexpr std::size_t repair_work = 500000;
// A set taken out of a bin is not forced back into it for this many steps.
constexpr std::size_t barred_steps = 16;
// Merging compares every pair of outer sets; beyond this many, the repair starts from them alone.
constexpr std::size_t most_merged_sets = 4096;

// The clusters as far as they go into the bins, the largest first, and the sets of the rest
// placed one by one, the largest first, into the bin they add the fewest colors to; where none
// has room, forced into the bin that fits them best, whose other sets are taken out and placed
// again.
std::optional<std::vector<std::uint16_t>>
repair(std::span<const color_set> sets, std::vector<cluster> clusters, int bins, int capacity) {
    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const cluster& a, const cluster& b) { return a.size > b.size; });
    std::vector<bin> packed(static_cast<std::size_t>(bins));
    std::vector<std::uint16_t> bin_of(sets.size(), 0);
    std::vector<std::uint32_t> left_over;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        for (const std::uint32_t s : clusters[c].sets) {
            if (c < packed.size()) {
                add_set(packed[c], sets[s], s);
                bin_of[s] = static_cast<std::uint16_t>(c);
            } else {
                left_over.push_back(s);
            }
        }
    }
    std::vector<int> sizes(sets.size());
    for (std::size_t s = 0; s < sets.size(); ++s) sizes[s] = count_colors(sets[s]);
    std::stable_sort(left_over.begin(), left_over.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return sizes[a] > sizes[b]; });
    std::deque<std::uint32_t> waiting(left_over.begin(), left_over.end());
    // Where each set was last taken out, and the step from which it may be forced back in.
    std::vector<int> taken_from(sets.size(), no_bin);
    std::vector<std::size_t> barred_until(sets.size(), 0);
    const std::size_t steps = steps_at_least + steps_per_set * sets.size();
    std::size_t work = 0;
    for (std::size_t step = 0; !waiting.empty(); ++step) {
        if (step == steps || work > repair_work) return std::nullopt;
        const std::uint32_t s = waiting.front();
        waiting.pop_front();
        work += packed.size();
        int into = best_bin(packed, sets[s], capacity, true, no_bin);
        if (into == no_bin) {
            const int barred = step < barred_until[s] ? taken_from[s] : no_bin;
            into = best_bin(packed, sets[s], capacity, false, barred);
            if (into == no_bin) into = barred; // one bin only
        }
        bin& b = packed[static_cast<std::size_t>(into)];
        add_set(b, sets[s], s);
        bin_of[s] = static_cast<std::uint16_t>(into);
        while (b.size > capacity) {
            work += b.sets.size();
            const std::uint32_t out = set_to_take_out(b, sets, sizes, s);
            remove_set(b, sets[out], out);
            taken_from[out] = into;
            barred_until[out] = step + barred_steps;
            waiting.push_back(out);
        }
    }
    return bin_of;
}

} // namespace

std::optional<std::vector<std::uint16_t>> pack_color_sets(std::span<const color_set> sets, int bins,
                                                          int capacity) {
    if (sets.empty()) return std::vector<std::uint16_t>{};
    if (bins <= 0) return std::nullopt;
    for (const color_set& s : sets)
        if (count_colors(s) > capacity) return std::nullopt;
    std::vector<std::uint32_t> held_by;
    const std::vector<std::uint32_t> outer = list_outer_sets(sets, held_by);
    // Merged first where the outer sets are few enough to compare pair by pair; then, where that
    // fails, from the outer sets one by one.
    std::optional<std::vector<std::uint16_t>> bin_of;
    if (outer.size() <= most_merged_sets)
        bin_of = repair(sets, merge_overlapping(sets, outer, bins, capacity), bins, capacity);
    if (!bin_of) {
        std::vector<cluster> alone;
        for (const std::uint32_t s : outer) alone.push_back({sets[s], count_colors(sets[s]), {s}});
        bin_of = repair(sets, std::move(alone), bins, capacity);
    }
    if (!bin_of) return std::nullopt;
    // A set held by another goes where that one went; its holder is an outer set.
    for (std::size_t s = 0; s < sets.size(); ++s)
        if (held_by[s] != no_set) (*bin_of)[s] = (*bin_of)[held_by[s]];
    return bin_of;
}

} // namespace vardel
