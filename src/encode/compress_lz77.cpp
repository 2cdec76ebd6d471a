// The GBA BIOS's LZ77 format, parsed for the fewest bits.
#include "encode/encode.h"

#include <algorithm>

namespace vardel {
namespace {

constexpr std::size_t min_copy = 3, max_copy = 18; // a copy's length field is 4 bits, from 3
constexpr std::size_t window = 4096;                // its distance field is 12 bits, from 1
// LZ77UnCompVram writes halfwords and keeps a byte back until its pair is complete, so a copy
// must not read the byte just before it: distance 1 is never used.
constexpr std::size_t min_distance = 2;
// Bits per item, its flag bit included: a byte as it is, or a copy of two bytes.
constexpr std::uint32_t literal_bits = 9, copy_bits = 17;
// How many earlier places with the same three bytes the search tries at each position. Deeper
// searches gain less than 0.1% on pictures, and the parse must stay fast on large ones.
constexpr int search_depth = 48;
constexpr int hash_bits = 15;

std::uint32_t hash_at(std::span<const std::uint8_t> data, std::size_t i) {
    const std::uint32_t three = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    return (three * 2654435761u) >> (32 - hash_bits); // Knuth's multiplicative hash
}

// The longest match at each position, as length (0 for none) and distance.
struct matches {
    std::vector<std::uint8_t> length;
    std::vector<std::uint16_t> distance;
};

matches find_matches(std::span<const std::uint8_t> data) {
    const std::size_t n = data.size();
    matches m{std::vector<std::uint8_t>(n, 0), std::vector<std::uint16_t>(n, 0)};
    if (n < min_copy) return m;
    constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> head(std::size_t{1} << hash_bits, none);
    // The previous position of the same hash, kept for the window only: a position's slot is
    // reused 4096 positions later, when it has left the window.
    std::vector<std::uint32_t> previous(window, none);
    for (std::size_t i = 0; i + min_copy <= n; ++i) {
        const std::uint32_t h = hash_at(data, i);
        const std::size_t longest = std::min(max_copy, n - i);
        std::size_t best = 0, best_distance = 0;
        int tries = search_depth;
        for (std::uint32_t c = head[h]; c != none && i - c <= window && tries > 0;
             c = previous[c % window]) {
            if (i - c < min_distance) continue;
            --tries;
            // Only a candidate that also matches the byte past the best so far can beat it.
            if (best > 0 && data[c + best] != data[i + best]) continue;
            std::size_t length = 0;
            while (length < longest && data[c + length] == data[i + length]) ++length;
            if (length > best) {
                best = length;
                best_distance = i - c;
                if (best == longest) break;
            }
        }
        if (best >= min_copy) {
            m.length[i] = static_cast<std::uint8_t>(best);
            m.distance[i] = static_cast<std::uint16_t>(best_distance);
        }
        previous[i % window] = head[h];
        head[h] = static_cast<std::uint32_t>(i);
    }
    return m;
}

// The length of the item at each position on the cheapest path to the end: 1 for a byte as it
// is, else a copy. Any length up to a position's longest match is a copy at the same distance.
std::vector<std::uint8_t> choose_items(const matches& m) {
    const std::size_t n = m.length.size();
    std::vector<std::uint32_t> bits(n + 1, 0); // bits[i]: the fewest bits for bytes i and on
    std::vector<std::uint8_t> item(n, 1);
    for (std::size_t i = n; i-- > 0;) {
        bits[i] = bits[i + 1] + literal_bits;
        // Longest first, so that of equal costs the fewest items win.
        for (std::size_t length = m.length[i]; length >= min_copy; --length)
            if (bits[i + length] + copy_bits < bits[i]) {
                bits[i] = bits[i + length] + copy_bits;
                item[i] = static_cast<std::uint8_t>(length);
            }
    }
    return item;
}

} // namespace

std::vector<std::uint8_t> compress_lz77(std::span<const std::uint8_t> data) {
    const matches m = find_matches(data);
    const std::vector<std::uint8_t> item = choose_items(m);
    std::vector<std::uint8_t> out;
    out.reserve(4 + data.size() + data.size() / 8 + 4);
    // header: type 1 (LZ77) in bits 4-7, the unpacked size in bits 8-31
    write_le(out, 0x10 | static_cast<std::uint32_t>(data.size()) << 8, 4);
    std::size_t flags_at = 0;
    int items_in_group = 8;
    for (std::size_t i = 0; i < data.size(); i += item[i]) {
        if (items_in_group == 8) { // each group: a flag byte, then eight items, first at bit 7
            flags_at = out.size();
            out.push_back(0);
            items_in_group = 0;
        }
        if (item[i] == 1) {
            out.push_back(data[i]);
        } else {
            out[flags_at] |= static_cast<std::uint8_t>(0x80 >> items_in_group);
            const std::size_t length = item[i] - min_copy, distance = m.distance[i] - 1;
            out.push_back(static_cast<std::uint8_t>(length << 4 | distance >> 8));
            out.push_back(static_cast<std::uint8_t>(distance & 0xFF));
        }
        ++items_in_group;
    }
    // The BIOS reads its source a word at a time.
    out.resize((out.size() + 3) / 4 * 4, 0);
    return out;
}

gba_data compress_gba_data(gba_data data) {
    data.raw.gfx = compress_lz77(data.raw.gfx);
    data.raw.map = compress_lz77(data.raw.map);
    data.layout.lz77 = true;
    return data;
}

} // namespace vardel
