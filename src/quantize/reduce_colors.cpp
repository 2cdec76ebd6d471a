// The octree color reducer. The tree is never built node by node: a color's path through it is
// its code, so every inner node is a run of the counted colors in code order. Merging a node
// changes no other node's value, so the node that each search walk would merge next is known in
// advance: the smallest value, and among equal values the node the walk meets first.
#include "quantize/counted_colors.h"

#include <algorithm>
#include <bit>

namespace vardel {
namespace {

// A tree of `depth` levels looks at the low `depth` bits of each level: a color's key is the low
// 3 * depth bits of its code, and the key bits below a node of depth d are the low 3 * (depth - d).
struct tree_shape {
    int depth;
    std::uint32_t key_mask;

    std::uint32_t key(const counted_color& c) const { return c.code & key_mask; }
    int bits_below(int d) const { return 3 * (depth - d); }
};

tree_shape shape_for_bits(int bits) {
    const int depth = std::clamp(bits, 0, color_code_bits / 3);
    return {depth, (std::uint32_t{1} << (3 * depth)) - 1};
}

// The counted colors in tree order, that is ascending by key; `counts` is left empty.
std::vector<counted_color> take_in_tree_order(color_counts& counts, const tree_shape& tree) {
    std::vector<counted_color> list = take_counted_colors(counts);
    // A shallower tree looks only at the low bits of each level.
    if (tree.depth < color_code_bits / 3)
        std::stable_sort(list.begin(), list.end(), [&](const counted_color& a, const counted_color& b) {
            return tree.key(a) < tree.key(b);
        });
    return list;
}

// Entries begin..end-1 of the list lie below the node.
struct inner_node {
    std::uint64_t rank; // its value, its place in the search walk, then its number of children
    std::uint32_t begin;
    std::uint32_t end;
};

constexpr int walk_position_bits = color_code_bits + 3;
constexpr int child_count_bits = 4;

// The search walk visits children from 7 down to 0 and a node after its children: ascending
// order of the complemented keys, each node right after the last complemented key below it, and
// a node before an ancestor that ends at the same key.
std::uint64_t walk_position(const tree_shape& tree, int depth, std::uint32_t prefix) {
    const std::uint32_t last = ~(prefix << tree.bits_below(depth)) & tree.key_mask;
    return std::uint64_t{last} << 3 | static_cast<std::uint32_t>(tree.depth - 1 - depth);
}

int depth_of(const tree_shape& tree, const inner_node& node) {
    return tree.depth - 1 - static_cast<int>((node.rank >> child_count_bits) & 7u);
}

// The inner nodes of one depth, in key order, while they are gathered.
struct level_node {
    std::uint32_t prefix;   // the key bits above the node's children
    std::uint32_t children; // bit i: child i holds colors
    std::uint64_t value;    // the colors below the node, repeats counted
    std::uint32_t begin;
    std::uint32_t end;
};

// Adds `child` (a prefix one level down) to the node above it, the last one if it is its parent.
void gather(std::vector<level_node>& above, std::uint32_t child, std::uint64_t value,
            std::uint32_t begin, std::uint32_t end) {
    if (above.empty() || above.back().prefix != child >> 3) above.push_back({child >> 3, 0, 0, begin, end});
    level_node& parent = above.back();
    parent.children |= 1u << (child & 7u);
    parent.value += value;
    parent.end = end;
}

// Every inner node, in the order of the merges: value first, the walk's order on a tie. The
// deepest inner nodes gather the colors, every shallower depth the nodes below it.
std::vector<inner_node> rank_inner_nodes(const std::vector<counted_color>& list, const tree_shape& tree) {
    std::vector<inner_node> ranked;
    if (tree.depth == 0) return ranked;
    std::vector<level_node> level, above;
    for (std::size_t i = 0; i < list.size(); ++i)
        gather(level, tree.key(list[i]), list[i].count, static_cast<std::uint32_t>(i),
               static_cast<std::uint32_t>(i + 1));
    for (int d = tree.depth - 1;; --d) {
        for (const level_node& n : level)
            ranked.push_back({n.value << (walk_position_bits + child_count_bits) |
                                  walk_position(tree, d, n.prefix) << child_count_bits |
                                  static_cast<std::uint64_t>(std::popcount(n.children)),
                              n.begin, n.end});
        if (d == 0) break;
        above.clear();
        for (const level_node& n : level) gather(above, n.prefix, n.value, n.begin, n.end);
        level.swap(above);
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const inner_node& a, const inner_node& b) { return a.rank < b.rank; });
    return ranked;
}

// The index of the n-th (from 1) highest bit set in `bits`.
int nth_highest_bit(std::uint32_t bits, std::uint64_t n) {
    for (int i = 7;; --i)
        if ((bits >> i & 1u) != 0 && --n == 0) return i;
}

// The child index of an entry below a node of depth d.
std::uint32_t child_of(const tree_shape& tree, const counted_color& c, int d) {
    return tree.key(c) >> (tree.bits_below(d) - 3) & 7u;
}

std::size_t end_of_key(const std::vector<counted_color>& list, const tree_shape& tree, std::size_t i) {
    const std::uint32_t key = tree.key(list[i]);
    std::size_t end = i + 1;
    while (end < list.size() && tree.key(list[end]) == key) ++end;
    return end;
}

// For each entry that begins a node holding colors after the merges, the end of that node's
// entries; 0 elsewhere. Nodes merged whole hold all their entries. The last merge takes the
// children from 7 down and stops as soon as no more than out_count nodes hold colors; the
// children left then come out before it, the node with the entries of the children it took.
std::vector<std::uint32_t> plan_merges(const std::vector<counted_color>& list, const tree_shape& tree,
                                       std::size_t out_count) {
    std::vector<std::uint32_t> merged_end(list.size(), 0);
    std::uint64_t leaves = 0;
    for (std::size_t i = 0; i < list.size(); i = end_of_key(list, tree, i)) ++leaves;
    if (leaves <= out_count) return merged_end;
    for (const inner_node& node : rank_inner_nodes(list, tree)) {
        const std::uint64_t k = node.rank & ((1u << child_count_bits) - 1);
        // A merge gives the node colors and takes them from its k children, one at a time.
        const std::uint64_t needed = leaves + 1 - out_count;
        std::uint32_t begin = node.begin;
        if (k < needed) {
            leaves -= k - 1;
        } else {
            const int d = depth_of(tree, node);
            std::uint32_t children = 0;
            for (std::uint32_t i = node.begin; i < node.end; ++i) children |= 1u << child_of(tree, list[i], d);
            const auto stop = static_cast<std::uint32_t>(nth_highest_bit(children, needed));
            while (child_of(tree, list[begin], d) < stop) ++begin;
            leaves = out_count;
        }
        merged_end[begin] = std::max(merged_end[begin], node.end);
        if (leaves <= out_count) break;
    }
    return merged_end;
}

color6 average_color(std::span<const counted_color> colors) {
    std::uint64_t count = 0, blue = 0, green = 0, red = 0;
    for (const counted_color& c : colors) {
        const color6 level = color_for_code(c.code);
        count += c.count;
        blue += std::uint64_t{c.count} * level.blue;
        green += std::uint64_t{c.count} * level.green;
        red += std::uint64_t{c.count} * level.red;
    }
    return {static_cast<std::uint8_t>(blue / count), static_cast<std::uint8_t>(green / count),
            static_cast<std::uint8_t>(red / count)};
}

} // namespace

std::size_t reduce_counted_colors(color_counts& counts, std::span<color6> out, int bits) {
    const tree_shape tree = shape_for_bits(bits);
    const std::vector<counted_color> list = take_in_tree_order(counts, tree);
    if (out.empty()) return 0; // no number of merges could reach zero colors
    const std::vector<std::uint32_t> merged_end = plan_merges(list, tree, out.size());
    // In tree order: every node that holds colors after the merges, a node after its children.
    std::size_t out_pos = 0;
    for (std::size_t i = 0; i < list.size() && out_pos < out.size();) {
        const std::size_t end = merged_end[i] != 0 ? merged_end[i] : end_of_key(list, tree, i);
        out[out_pos++] = average_color(std::span(list).subspan(i, end - i));
        i = end;
    }
    return out_pos;
}

std::size_t reduce_colors(std::span<const color6> colors, std::span<color6> out, int bits) {
    if (out.empty()) return 0;
    color_counts counts;
    count_colors(counts, colors);
    return reduce_counted_colors(counts, out, bits);
}

} // namespace vardel
