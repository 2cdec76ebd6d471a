#include "encode/encode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace vardel {
namespace {

// Unpacks a Huffman stream as GBATEK describes HuffUnComp, given the stream at a word address:
// the header word (symbol bits in bits 0-3, type 2 in bits 4-7, the size in bits 8-31), the tree
// size byte S at byte 4 and the root at byte 5, the codes from byte 4 + (S + 1) * 2 in 32-bit
// words read from bit 31. A node at address A with offset O (bits 0-5) has its children at
// (A & ~1) + O * 2 + 2 and + 3; bit 7 says the first is a symbol, bit 6 the second. Symbols fill
// 32-bit words from bit 0 and each full word is written, until the size is reached: the bytes
// of the last word past the size come back too. Empty for a malformed stream, codes that are
// not word-aligned, or a node outside the tree.
std::optional<std::vector<std::uint8_t>> unpack_huffman(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < 8 || (stream[0] & 0xF0) != 0x20) return std::nullopt;
    const int bits = stream[0] & 0x0F;
    if (bits != 4 && bits != 8) return std::nullopt;
    const std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    const std::size_t codes_at = 4 + (static_cast<std::size_t>(stream[4]) + 1) * 2;
    if (codes_at % 4 != 0 || codes_at > stream.size()) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::size_t at = codes_at, node = 5;
    std::uint32_t word = 0, written = 0;
    int bits_left = 0, filled = 0;
    while (written < size) {
        if (bits_left == 0) {
            if (at + 4 > stream.size()) return std::nullopt;
            word = static_cast<std::uint32_t>(stream[at] | stream[at + 1] << 8 |
                                              stream[at + 2] << 16 | stream[at + 3] << 24);
            at += 4;
            bits_left = 32;
        }
        const int bit = static_cast<int>(word >> --bits_left & 1);
        const std::size_t child = (node & ~std::size_t{1}) + (stream[node] & 0x3F) * 2u + 2 +
                                  static_cast<std::size_t>(bit);
        if (child >= codes_at) return std::nullopt;
        const bool is_symbol = (stream[node] & (bit ? 0x40 : 0x80)) != 0;
        if (!is_symbol) {
            node = child;
            continue;
        }
        if (stream[child] >> bits != 0) return std::nullopt; // a symbol too wide
        const std::uint32_t symbol = stream[child];
        if (filled == 0) out.insert(out.end(), 4, 0);
        for (int b = 0; b < bits; ++b)
            if (symbol >> b & 1) {
                const int position = filled + b;
                out[out.size() - 4 + static_cast<std::size_t>(position / 8)] |=
                    static_cast<std::uint8_t>(1u << (position % 8));
            }
        filled += bits;
        if (filled == 32) {
            filled = 0;
            written += 4;
        }
        node = 5;
    }
    if (at != stream.size()) return std::nullopt; // words the BIOS never reads
    return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t size, int alphabet, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(random() % static_cast<std::uint32_t>(alphabet)));
    return out;
}

// Every value, each as often: the tree is complete, 8 levels of 128 pairs at the bottom, whose
// parents cannot all be within 64 pairs of them in level order.
std::vector<std::uint8_t> all_values(int times) {
    std::vector<std::uint8_t> out;
    for (int t = 0; t < times; ++t)
        for (int v = 0; v < 256; ++v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Symbol k as often as the k-th Fibonacci number: each code one bit longer than the last, the
// deepest tree there is for the count.
std::vector<std::uint8_t> fibonacci_weights(int symbols) {
    std::vector<std::uint8_t> out;
    std::size_t a = 1, b = 1;
    for (int s = 0; s < symbols; ++s) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(s));
        const std::size_t next = a + b;
        a = b;
        b = next;
    }
    return out;
}

// Weights that rise by about 3% from value to value: many levels, each wide.
std::vector<std::uint8_t> rising_weights() {
    std::vector<std::uint8_t> out;
    double weight = 1;
    for (int v = 0; v < 256; ++v, weight *= 1.03)
        out.insert(out.end(), static_cast<std::size_t>(weight), static_cast<std::uint8_t>(v));
    return out;
}

struct huffman_case {
    std::string name;
    std::vector<std::uint8_t> data;
};

void PrintTo(const huffman_case& c, std::ostream* out) { *out << c.name; }

class huffman_round_trip : public ::testing::TestWithParam<huffman_case> {};

TEST_P(huffman_round_trip, unpacks_to_the_data_in_both_symbol_sizes) {
    const std::vector<std::uint8_t>& data = GetParam().data;
    for (const int bits : {4, 8}) {
        SCOPED_TRACE(bits);
        const std::vector<std::uint8_t> stream = compress_huffman(data, bits);
        EXPECT_EQ(stream[0], 0x20 | bits);
        EXPECT_EQ(stream.size() % 4, 0u);
        const std::optional<std::vector<std::uint8_t>> back = unpack_huffman(stream);
        ASSERT_TRUE(back.has_value());
        std::vector<std::uint8_t> padded = data;
        padded.resize((data.size() + 3) / 4 * 4, 0); // the BIOS writes the whole last word
        EXPECT_EQ(*back, padded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, huffman_round_trip,
    ::testing::Values(huffman_case{"empty", {}}, huffman_case{"one_byte", {0xA5}},
                      huffman_case{"three_bytes", {1, 2, 3}},
                      huffman_case{"one_value", std::vector<std::uint8_t>(100, 0x77)},
                      huffman_case{"two_values", random_bytes(1000, 2, 1)},
                      huffman_case{"all_values", all_values(4)},
                      huffman_case{"random", random_bytes(20000, 256, 2)},
                      huffman_case{"random_odd_size", random_bytes(4097, 256, 3)},
                      huffman_case{"four_bit", random_bytes(3001, 16, 4)},
                      huffman_case{"fibonacci", fibonacci_weights(25)},
                      huffman_case{"rising", rising_weights()}),
    [](const ::testing::TestParamInfo<huffman_case>& info) { return info.param.name; });

// Trees of many shapes over all 256 values: random weights, near-equal, two levels apart.
TEST(compress_huffman, lays_out_every_tree_within_the_offsets) {
    std::mt19937 random(9);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> data;
        for (int v = 0; v < 256; ++v) {
            const std::uint32_t weight = round % 3 == 0   ? 1 + random() % 300
                                         : round % 3 == 1 ? 100 + random() % 8
                                                          : (random() % 2 ? 1 : 200);
            data.insert(data.end(), weight, static_cast<std::uint8_t>(v));
        }
        std::shuffle(data.begin(), data.end(), random);
        const std::optional<std::vector<std::uint8_t>> back =
            unpack_huffman(compress_huffman(data, 8));
        ASSERT_TRUE(back.has_value()) << "round " << round;
        data.resize((data.size() + 3) / 4 * 4, 0);
        EXPECT_EQ(*back, data) << "round " << round;
    }
}

TEST(compress_huffman, codes_frequent_symbols_shorter) {
    // 1000 zeros and one each of 1-3: the zeros take one bit each, 32 in a word.
    std::vector<std::uint8_t> data(1000, 0);
    data.insert(data.end(), {1, 2, 3, 0});
    const std::vector<std::uint8_t> stream = compress_huffman(data, 8);
    const std::size_t codes_at = 4 + (stream[4] + 1u) * 2;
    EXPECT_LE(stream.size() - codes_at, (1000 + 3 * 3 + 31) / 32 * 4 + 4);
}

} // namespace
} // namespace vardel
