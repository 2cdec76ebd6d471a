// The octree color reducer. The tree is never built node by node: a color's path through it is
// its code, so every inner node is a run of the counted colors in code order. Merging a node
// changes no other node's value, so the node that each tree search would merge next is known in
// advance: the smallest value, and among equal values the node the search meets first.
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
    const int depth = std::clamp(bits, 0, tree_code_bits / 3);
    return {depth, (std::uint32_t{1} << (3 * depth)) - 1};
}

// The counted colors in tree order, that is ascending by key; `counts` is left empty.
std::vector<counted_color> take_in_tree_order(color_counts& counts, const tree_shape& tree) {
    std::vector<counted_color> list = take_counted_colors(counts);
    // A shallower tree looks only at the low bits of each level.
    if (tree.depth < tree_code_bits / 3)
        std::stable_sort(list.begin(), list.end(),
                         [&](const counted_color& a, const counted_color& b) {
                             return tree.key(a) < tree.key(b);
                         });
    return list;
}

// A tree of depth 6 has at most 1 + 8 + 8^2 + ... + 8^5 inner nodes.
constexpr std::size_t most_inner_nodes = 37449;

// Entries begin..end-1 of the list lie below the node.
struct inner_node {
    std::uint32_t begin;
    std::uint32_t end;
    int depth;
    int children; // how many of its children hold colors
};

// A node of the tree search below, from its first entry until the search leaves it.
struct open_node {
    std::uint32_t prefix;   // the key bits above the node's children
    std::uint64_t value;    // the colors below it, repeats counted
    std::uint32_t children; // bit i: child i holds colors
    std::uint32_t begin;
    std::uint32_t end;
};

// The inner nodes in the order of the tree search, which visits the children of a node from 7
// down to 0 and the node after them: the list read from its end, each node closed as the search
// leaves it. `values` receives the value of each node, which goes to its parent as it closes.
std::vector<inner_node> list_inner_nodes(const std::vector<counted_color>& list,
                                         const tree_shape& tree,
                                         std::vector<std::uint64_t>& values) {
    std::vector<inner_node> nodes;
    const int depth = tree.depth;
    if (depth == 0 || list.empty()) return nodes;
    nodes.reserve(std::min(list.size() * static_cast<std::size_t>(depth), most_inner_nodes));
    values.reserve(nodes.capacity());
    open_node open[tree_code_bits / 3];
    auto close = [&](int d) {
        const open_node& n = open[d];
        nodes.push_back({n.begin, n.end, d, std::popcount(n.children)});
        values.push_back(n.value);
        if (d == 0) return;
        open_node& parent = open[d - 1];
        parent.value += n.value;
        parent.children |= 1u << (n.prefix & 7u);
        parent.begin = n.begin;
    };
    for (std::size_t i = list.size(); i-- > 0;) {
        const std::uint32_t key = tree.key(list[i]);
        int first_new = 0; // the shallowest depth whose open node does not hold this key
        if (i + 1 < list.size()) {
            const std::uint32_t differ = key ^ tree.key(list[i + 1]);
            first_new = differ == 0 ? depth : depth - (31 - std::countl_zero(differ)) / 3;
            for (int d = depth - 1; d >= first_new; --d) close(d);
        }
        for (int d = first_new; d < depth; ++d)
            open[d] = {key >> tree.bits_below(d), 0, 0, static_cast<std::uint32_t>(i),
                       static_cast<std::uint32_t>(i + 1)};
        open_node& parent = open[depth - 1];
        parent.value += list[i].count;
        parent.children |= 1u << (key & 7u);
        parent.begin = static_cast<std::uint32_t>(i);
    }
    for (int d = depth - 1; d >= 0; --d) close(d);
    return nodes;
}

// The order of the merges: the smallest value first, the tree search's order on a tie. A node's
// place in the search fits the low 16 bits.
std::vector<std::uint64_t> merge_order(const std::vector<std::uint64_t>& values) {
    std::vector<std::uint64_t> order(values.size());
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        order[i] = values[i] << 16 | i;
        largest = std::max(largest, order[i]);
    }
    radix_sort(order, std::bit_width(largest));
    return order;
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

std::size_t end_of_key(const std::vector<counted_color>& list, const tree_shape& tree,
                       std::size_t i) {
    const std::uint32_t key = tree.key(list[i]);
    std::size_t end = i + 1;
    while (end < list.size() && tree.key(list[end]) == key) ++end;
    return end;
}

// For each entry that begins a node holding colors after the merges, the end of that node's
// entries; 0 elsewhere. Nodes merged whole hold all their entries. The last merge takes the
// children from 7 down and stops as soon as no more than out_count nodes hold colors; the
// children left then come out before it, the node with the entries of the children it took.
std::vector<std::uint32_t> plan_merges(const std::vector<counted_color>& list,
                                       const tree_shape& tree, std::size_t out_count) {
    std::vector<std::uint32_t> merged_end(list.size(), 0);
    std::uint64_t leaves = 0;
    for (std::size_t i = 0; i < list.size(); i = end_of_key(list, tree, i)) ++leaves;
    if (leaves <= out_count) return merged_end;
    std::vector<std::uint64_t> values;
    const std::vector<inner_node> nodes = list_inner_nodes(list, tree, values);
    for (const std::uint64_t place : merge_order(values)) {
        const inner_node& node = nodes[place & 0xFFFFu];
        const auto k = static_cast<std::uint64_t>(node.children);
        // A merge gives the node colors and takes them from its k children, one at a time.
        const std::uint64_t needed = leaves + 1 - out_count;
        std::uint32_t begin = node.begin;
        if (k < needed) {
            leaves -= k - 1;
        } else {
            const int d = node.depth;
            std::uint32_t children = 0;
            for (std::uint32_t i = node.begin; i < node.end; ++i)
                children |= 1u << child_of(tree, list[i], d);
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
