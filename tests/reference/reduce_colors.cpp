// The octree color reducer as first written: one tree search for every merge.
#include "reference/reference.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vardel::reference {
namespace {

struct octree_node {
    std::uint32_t count = 0; // input colors accumulated here, repeats counted
    // 64-bit sums: 63 times a whole picture's pixels does not fit in 32 bits.
    std::uint64_t blue_sum = 0;
    std::uint64_t green_sum = 0;
    std::uint64_t red_sum = 0;
    std::unique_ptr<std::array<octree_node, 8>> children; // null for a leaf
};

constexpr std::int32_t stop_marker = -1;

struct reduction {
    std::span<color6> out;
    std::uint32_t leaf_count = 0;
    std::int32_t threshold = 1;
    std::int32_t running_min = 0;
    octree_node* candidate = nullptr;
    std::size_t out_pos = 0;
};

// Child index at a node of level L: bit L of blue, green and red as bits 0, 1 and 2.
int child_index(color6 c, int level) {
    return ((c.blue >> level) & 1) | (((c.green >> level) & 1) << 1) |
           (((c.red >> level) & 1) << 2);
}

void insert_color(reduction& r, octree_node& node, color6 c, int level) {
    if (level < 0) {
        if (node.count == 0) ++r.leaf_count;
        ++node.count;
        node.blue_sum += c.blue;
        node.green_sum += c.green;
        node.red_sum += c.red;
        return;
    }
    if (!node.children) node.children = std::make_unique<std::array<octree_node, 8>>();
    insert_color(r, (*node.children)[static_cast<std::size_t>(child_index(c, level))], c,
                 level - 1);
}

// One tree search: children from 7 down to 0, a node after its children. Among the inner nodes
// of smallest value the first met is chosen; a value no larger than the previous merge's ends
// the pass, since no later node can be smaller.
std::int32_t find_merge_node(reduction& r, octree_node& node) {
    if (!node.children) return static_cast<std::int32_t>(node.count);
    std::int32_t sum = 0;
    for (int i = 7; i >= 0; --i) {
        const std::int32_t v = find_merge_node(r, (*node.children)[static_cast<std::size_t>(i)]);
        if (v == stop_marker) return stop_marker;
        sum += v;
    }
    if (sum >= r.running_min) return sum;
    r.running_min = sum;
    r.candidate = &node;
    return sum <= r.threshold ? stop_marker : sum;
}

void take_colors(octree_node& into, octree_node& from) {
    into.count += from.count;
    into.blue_sum += from.blue_sum;
    into.green_sum += from.green_sum;
    into.red_sum += from.red_sum;
}

void clear_colors(octree_node& node) {
    node.count = 0;
    node.blue_sum = node.green_sum = node.red_sum = 0;
}

// Merges the children into the node from child 7 down, stopping as soon as exactly out.size()
// nodes hold colors; the children not yet merged then stay in place.
void merge_children(reduction& r, octree_node& node) {
    if (!node.children) return;
    auto& children = *node.children;
    ++r.leaf_count;
    for (int i = 7; i >= 0; --i) {
        octree_node& child = children[static_cast<std::size_t>(i)];
        if (child.count == 0) continue;
        --r.leaf_count;
        take_colors(node, child);
        if (r.leaf_count <= r.out.size() && i > 0) {
            for (int j = 7; j >= i; --j) clear_colors(children[static_cast<std::size_t>(j)]);
            return;
        }
    }
    node.children.reset();
}

// Post-order with ascending child indices: a node after everything below it.
void emit_colors(reduction& r, const octree_node& node) {
    if (node.children)
        for (const octree_node& child : *node.children) emit_colors(r, child);
    if (node.count != 0 && r.out_pos < r.out.size()) {
        r.out[r.out_pos++] = {static_cast<std::uint8_t>(node.blue_sum / node.count),
                              static_cast<std::uint8_t>(node.green_sum / node.count),
                              static_cast<std::uint8_t>(node.red_sum / node.count)};
    }
}

} // namespace

std::size_t reduce_colors(std::span<const color6> colors, std::span<color6> out, int bits) {
    if (out.empty()) return 0; // no number of merges could reach zero colors
    reduction r{out};
    octree_node root;
    for (const color6 c : colors) insert_color(r, root, c, bits - 1);
    r.threshold = 1;
    while (r.leaf_count > out.size()) {
        r.running_min = static_cast<std::int32_t>(colors.size() + 1);
        find_merge_node(r, root);
        r.threshold = r.running_min;
        merge_children(r, *r.candidate);
    }
    emit_colors(r, root);
    return r.out_pos;
}

} // namespace vardel::reference
