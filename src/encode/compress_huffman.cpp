// The GBA BIOS's Huffman format: a tree of byte nodes, then the codes in 32-bit words.
#include "common/little_endian.h"
#include "encode/encode.h"

#include <algorithm>
#include <array>
#include <queue>
#include <tuple>

namespace vardel {
namespace {

// Nodes 0-255 are the leaves, one per symbol; the joined nodes follow from 256.
constexpr int leaf_count = 256;
// A node's children lie in the 1st to 64th pair after the pair that holds it: its byte keeps
// the distance in 6 bits.
constexpr int max_pair_distance = 64;

struct code_tree {
    std::vector<std::array<int, 2>> children; // of node leaf_count + i
    int root = 0;

    bool is_leaf(int node) const { return node < leaf_count; }
    const std::array<int, 2>& children_of(int node) const {
        return children[static_cast<std::size_t>(node - leaf_count)];
    }
};

// The symbols the BIOS writes: bytes, or nibbles low one first. The data is padded to whole
// words, since the BIOS writes words and so reads codes up to the end of the last one.
std::vector<std::uint8_t> list_symbols(std::span<const std::uint8_t> data, int bits) {
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    if (bits == 8) return bytes;
    std::vector<std::uint8_t> nibbles;
    nibbles.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        nibbles.push_back(b & 0x0F);
        nibbles.push_back(static_cast<std::uint8_t>(b >> 4));
    }
    return nibbles;
}

// Huffman's tree: the two lightest nodes joined until one is left, of equal weights the lower
// node first. A tree needs two leaves, so a lone symbol gets a partner that never occurs.
code_tree build_tree(std::span<const std::uint8_t> symbols) {
    std::array<std::uint64_t, leaf_count> counts{};
    for (const std::uint8_t s : symbols) ++counts[s];
    using weighted = std::pair<std::uint64_t, int>;
    std::priority_queue<weighted, std::vector<weighted>, std::greater<>> lightest;
    for (int s = 0; s < leaf_count; ++s)
        if (counts[static_cast<std::size_t>(s)] > 0) lightest.emplace(counts[s], s);
    if (lightest.empty()) lightest.emplace(0, 0);
    if (lightest.size() == 1) lightest.emplace(0, lightest.top().second == 0 ? 1 : 0);
    code_tree tree;
    while (lightest.size() > 1) {
        const weighted a = lightest.top();
        lightest.pop();
        const weighted b = lightest.top();
        lightest.pop();
        tree.children.push_back({a.second, b.second});
        lightest.emplace(a.first + b.first,
                         leaf_count + static_cast<int>(tree.children.size()) - 1);
    }
    tree.root = lightest.top().second;
    return tree;
}

// Where each node's children go: pair slots in order, slot 0 being the tree size and the root.
// Filling the slots depth first keeps few nodes waiting, but a node placed early would wait for
// all its sibling's subtree; so a waiting node whose deadline (64 pairs after its own) could no
// longer be kept once another went first is served first, the earliest of them.
std::vector<std::array<int, 2>> lay_out_pairs(const code_tree& tree, std::vector<int>& slot_of) {
    slot_of.assign(static_cast<std::size_t>(leaf_count) + tree.children.size(), 0);
    std::vector<std::array<int, 2>> pairs{{-1, -1}};
    std::vector<int> waiting{tree.root}; // in the order they were placed
    while (!waiting.empty()) {
        const int next = static_cast<int>(pairs.size());
        std::vector<int> by_deadline = waiting;
        std::stable_sort(by_deadline.begin(), by_deadline.end(), [&](int a, int b) {
            return slot_of[static_cast<std::size_t>(a)] < slot_of[static_cast<std::size_t>(b)];
        });
        int chosen = waiting.back();
        for (std::size_t k = 0; k < by_deadline.size(); ++k)
            if (slot_of[static_cast<std::size_t>(by_deadline[k])] + max_pair_distance <=
                next + static_cast<int>(k)) {
                chosen = by_deadline.front();
                break;
            }
        waiting.erase(std::find(waiting.begin(), waiting.end(), chosen));
        const std::array<int, 2>& kids = tree.children_of(chosen);
        pairs.push_back(kids);
        for (const int kid : {kids[1], kids[0]}) {
            slot_of[static_cast<std::size_t>(kid)] = next;
            if (!tree.is_leaf(kid)) waiting.push_back(kid);
        }
    }
    return pairs;
}

// The tree's bytes: the size byte, the root, then the pairs; a joined node holds the distance to
// its children's pair and whether each child is a leaf, a leaf its symbol. Padded to whole words
// so that the codes that follow are word-aligned.
std::vector<std::uint8_t> encode_tree(const code_tree& tree) {
    std::vector<int> slot_of;
    const std::vector<std::array<int, 2>> pairs = lay_out_pairs(tree, slot_of);
    std::vector<int> children_slot(tree.children.size(), 0);
    for (std::size_t k = 1; k < pairs.size(); ++k) {
        // the pair's parent is the joined node whose children these are
        const auto parent = std::find(tree.children.begin(), tree.children.end(), pairs[k]);
        children_slot[static_cast<std::size_t>(parent - tree.children.begin())] =
            static_cast<int>(k);
    }
    const auto node_byte = [&](int node) {
        if (tree.is_leaf(node)) return static_cast<std::uint8_t>(node);
        const std::array<int, 2>& kids = tree.children_of(node);
        const int distance = children_slot[static_cast<std::size_t>(node - leaf_count)] -
                             slot_of[static_cast<std::size_t>(node)] - 1;
        return static_cast<std::uint8_t>(distance | (tree.is_leaf(kids[0]) ? 0x80 : 0) |
                                         (tree.is_leaf(kids[1]) ? 0x40 : 0));
    };
    std::vector<std::uint8_t> bytes(2 * pairs.size(), 0);
    bytes[1] = node_byte(tree.root);
    for (std::size_t k = 1; k < pairs.size(); ++k) {
        bytes[2 * k] = node_byte(pairs[k][0]);
        bytes[2 * k + 1] = node_byte(pairs[k][1]);
    }
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    bytes[0] = static_cast<std::uint8_t>(bytes.size() / 2 - 1); // the codes' offset, in halfwords
    return bytes;
}

// Each symbol's code, its first bit first: 0 for a node's first child, 1 for its second.
std::vector<std::vector<bool>> list_codes(const code_tree& tree) {
    std::vector<std::vector<bool>> codes(leaf_count);
    std::vector<std::pair<int, std::vector<bool>>> to_visit{{tree.root, {}}};
    while (!to_visit.empty()) {
        auto [node, code] = std::move(to_visit.back());
        to_visit.pop_back();
        if (tree.is_leaf(node)) {
            codes[static_cast<std::size_t>(node)] = std::move(code);
            continue;
        }
        for (int bit = 0; bit < 2; ++bit) {
            std::vector<bool> longer = code;
            longer.push_back(bit == 1);
            to_visit.emplace_back(tree.children_of(node)[static_cast<std::size_t>(bit)],
                                  std::move(longer));
        }
    }
    return codes;
}

} // namespace

std::vector<std::uint8_t> compress_huffman(std::span<const std::uint8_t> data, int bits) {
    const std::vector<std::uint8_t> symbols = list_symbols(data, bits);
    const code_tree tree = build_tree(symbols);
    std::vector<std::uint8_t> out;
    // header: the symbol size in bits 0-3, type 2 (Huffman) in bits 4-7, the unpacked size in
    // bits 8-31
    write_le(out,
             static_cast<std::uint32_t>(0x20 | bits) | static_cast<std::uint32_t>(data.size()) << 8,
             4);
    const std::vector<std::uint8_t> tree_bytes = encode_tree(tree);
    out.insert(out.end(), tree_bytes.begin(), tree_bytes.end());
    // The codes fill 32-bit words from bit 31 down, each word stored little-endian.
    const std::vector<std::vector<bool>> codes = list_codes(tree);
    std::uint32_t word = 0;
    int used = 0;
    for (const std::uint8_t s : symbols)
        for (const bool bit : codes[s]) {
            word |= static_cast<std::uint32_t>(bit) << (31 - used);
            if (++used == 32) {
                write_le(out, word, 4);
                word = 0;
                used = 0;
            }
        }
    if (used > 0) write_le(out, word, 4);
    return out;
}

} // namespace vardel
