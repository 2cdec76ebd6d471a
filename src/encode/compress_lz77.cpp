// The GBA BIOS's LZ77 format, parsed for the fewest bits.
#include "common/little_endian.h"
#include "common/threads.h"
#include "encode/encode.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace vardel {
namespace {

constexpr std::size_t min_copy = 3, max_copy = 18; // a copy's length field is 4 bits, from 3
constexpr std::size_t window = 4096;               // its distance field is 12 bits, from 1
// LZ77UnCompVram writes halfwords and keeps a byte back until its pair is complete, so a copy
// must not read the byte just before it: distance 1 is never used.
constexpr std::size_t min_distance = 2;
// Bits per item, its flag bit included: a byte as it is, or a copy of two bytes.
constexpr std::uint32_t literal_bits = 9, copy_bits = 17;
// How many earlier places with the same three bytes the search tries at each position: on a
// photograph's tiles 48 gain 0.2% and take half as long again, 256 gain 0.4%.
constexpr int default_search_depth = 16;
constexpr int hash_bits = 15;

std::uint32_t hash_at(std::span<const std::uint8_t> data, std::size_t i) {
    const std::uint32_t three = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    return (three * 2654435761u) >> (32 - hash_bits); // Knuth's multiplicative hash
}

// How many of the first `longest` bytes at `a` and `b` agree; eight at a time where the machine
// is little-endian, so that the lowest differing bit lies in the first differing byte.
std::size_t count_equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t longest) {
    std::size_t length = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; length + 8 <= longest; length += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return length + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    while (length < longest && a[length] == b[length]) ++length;
    return length;
}

// The longest match at each position, as length (0 for none) and distance.
struct matches {
    std::vector<std::uint8_t> length;
    std::vector<std::uint16_t> distance;
};

// The chains of earlier positions by the hash of their first three bytes: the latest of each
// hash, and for each position of the window the one before it. A position's slot is reused 4096
// positions later, when it has left the window.
struct match_chains {
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> head = std::vector<std::uint32_t>(std::size_t{1} << hash_bits);
    std::vector<std::uint32_t> previous = std::vector<std::uint32_t>(window);
};

// The matches of the positions from `begin` to `end`. A search reaches back no further than the
// window, so the chains begin a window before `begin`, and every part finds what one pass finds.
void find_matches_in(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                     int search_depth, match_chains& chains, matches& m) {
    std::fill(chains.head.begin(), chains.head.end(), match_chains::none);
    std::fill(chains.previous.begin(), chains.previous.end(), match_chains::none);
    const std::size_t n = data.size();
    for (std::size_t i = begin > window ? begin - window : 0; i < end && i + min_copy <= n; ++i) {
        const std::uint32_t h = hash_at(data, i);
        std::size_t best = 0, best_distance = 0;
        const std::size_t longest = std::min(max_copy, n - i);
        int tries = i >= begin ? search_depth : 0;
        for (std::uint32_t c = chains.head[h];
             c != match_chains::none && i - c <= window && tries > 0;
             c = chains.previous[c % window]) {
            if (i - c < min_distance) continue;
            --tries;
            // Only a candidate that also matches the byte past the best so far can beat it.
            if (best > 0 && data[c + best] != data[i + best]) continue;
            const std::size_t length = count_equal(&data[c], &data[i], longest);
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
        chains.previous[i % window] = chains.head[h];
        chains.head[h] = static_cast<std::uint32_t>(i);
    }
}

// The matches of every position, found in parts of a fixed size on threads of their own, each
// with its chains: the same on any number of them.
matches find_matches(std::span<const std::uint8_t> data, int search_depth) {
    const std::size_t n = data.size();
    matches m{std::vector<std::uint8_t>(n, 0), std::vector<std::uint16_t>(n, 0)};
    constexpr std::size_t part_size = std::size_t{1} << 18;
    const std::size_t parts = (n + part_size - 1) / part_size;
    std::vector<match_chains> chains(std::min({parts, count_usable_cores(), most_threads}));
    std::atomic<std::size_t> next_part{0};
    run_parts(chains.size(), chains.size(), [&](std::size_t t) {
        for (std::size_t p; (p = next_part++) < parts;)
            find_matches_in(data, p * part_size, std::min(n, (p + 1) * part_size), search_depth,
                            chains[t], m);
    });
    return m;
}

// The fewest bits that encode the bytes from each position to the end. A copy may take any
// length up to its position's longest match, at the same distance.
std::vector<std::uint32_t> count_fewest_bits(const matches& m) {
    const std::size_t n = m.length.size();
    std::vector<std::uint32_t> bits(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        std::uint32_t fewest = bits[i + 1] + literal_bits;
        for (std::size_t length = min_copy; length <= m.length[i]; ++length)
            fewest = std::min(fewest, bits[i + length] + copy_bits);
        bits[i] = fewest;
    }
    return bits;
}

// The item at `i` on a path of the fewest bits: the longest copy that is on one, or else a byte
// as it is. Of equal costs the fewest items win.
std::size_t choose_item(const matches& m, const std::vector<std::uint32_t>& bits, std::size_t i) {
    for (std::size_t length = m.length[i]; length >= min_copy; --length)
        if (bits[i + length] + copy_bits == bits[i]) return length;
    return 1;
}

} // namespace

std::vector<std::uint8_t> compress_lz77(std::span<const std::uint8_t> data) {
    return compress_lz77_searching(data, default_search_depth);
}

std::vector<std::uint8_t> compress_lz77_searching(std::span<const std::uint8_t> data,
                                                  int search_depth) {
    const matches m = find_matches(data, search_depth);
    const std::vector<std::uint32_t> bits = count_fewest_bits(m);
    std::vector<std::uint8_t> out;
    out.reserve(4 + data.size() + data.size() / 8 + 4);
    // header: type 1 (LZ77) in bits 4-7, the unpacked size in bits 8-31
    write_le(out, 0x10 | static_cast<std::uint32_t>(data.size()) << 8, 4);
    std::size_t flags_at = 0;
    int items_in_group = 8;
    for (std::size_t i = 0, item = 0; i < data.size(); i += item) {
        item = choose_item(m, bits, i);
        if (items_in_group == 8) { // each group: a flag byte, then eight items, first at bit 7
            flags_at = out.size();
            out.push_back(0);
            items_in_group = 0;
        }
        if (item == 1) {
            out.push_back(data[i]);
        } else {
            out[flags_at] |= static_cast<std::uint8_t>(0x80 >> items_in_group);
            const std::size_t length = item - min_copy, distance = m.distance[i] - 1;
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
    // A frame table is read by the program, entry by entry, where it lies.
    if (!data.layout.sprites) data.raw.map = compress_lz77(data.raw.map);
    data.layout.lz77 = true;
    return data;
}

} // namespace vardel
