#include "encode/encode.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace vardel {
namespace {

// Unpacks a run-length stream as GBATEK describes RLUnCompWram: after the header word (type 3 in
// bits 4-7, the size in bits 8-31) blocks of a flag byte, bit 7 set for a run of (bits 0-6) + 3
// copies of the next byte, clear for (bits 0-6) + 1 bytes as they are. Empty for a stream that
// is not run-length or runs short, or a block that reaches past the size.
std::optional<std::vector<std::uint8_t>> unpack_rle(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < 4 || stream[0] != 0x30) return std::nullopt;
    const std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    std::vector<std::uint8_t> out;
    std::size_t at = 4;
    while (out.size() < size) {
        if (at >= stream.size()) return std::nullopt;
        const std::uint8_t flag = stream[at++];
        const std::size_t length = (flag & 0x7F) + ((flag & 0x80) ? 3u : 1u);
        if (out.size() + length > size) return std::nullopt;
        if (flag & 0x80) {
            if (at >= stream.size()) return std::nullopt;
            out.insert(out.end(), length, stream[at++]);
        } else {
            if (at + length > stream.size()) return std::nullopt;
            out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        }
    }
    // what follows the blocks is the padding to a word, zeros
    for (; at < stream.size(); ++at)
        if (stream[at] != 0 || stream.size() - at >= 4) return std::nullopt;
    return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t size, int alphabet, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(random() % static_cast<std::uint32_t>(alphabet)));
    return out;
}

// Runs of every length from 1 to 300, each of another byte than the one before.
std::vector<std::uint8_t> runs_of_every_length() {
    std::vector<std::uint8_t> out;
    for (int length = 1; length <= 300; ++length)
        out.insert(out.end(), static_cast<std::size_t>(length),
                   static_cast<std::uint8_t>(length & 1 ? 0x11 : 0xEE));
    return out;
}

std::vector<std::uint8_t> all_values() {
    std::vector<std::uint8_t> out;
    for (int v = 0; v < 256; ++v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

struct rle_case {
    std::string name;
    std::vector<std::uint8_t> data;
};

void PrintTo(const rle_case& c, std::ostream* out) { *out << c.name; }

class rle_round_trip : public ::testing::TestWithParam<rle_case> {};

TEST_P(rle_round_trip, unpacks_to_the_data) {
    const std::vector<std::uint8_t>& data = GetParam().data;
    const std::vector<std::uint8_t> stream = compress_rle(data);
    EXPECT_EQ(stream.size() % 4, 0u);
    const std::optional<std::vector<std::uint8_t>> back = unpack_rle(stream);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, data);
}

INSTANTIATE_TEST_SUITE_P(
    cases, rle_round_trip,
    ::testing::Values(rle_case{"empty", {}}, rle_case{"one_byte", {0x42}},
                      rle_case{"two_equal", {7, 7}}, rle_case{"three_equal", {7, 7, 7}},
                      rle_case{"runs", runs_of_every_length()},
                      rle_case{"random_two_values", random_bytes(5000, 2, 1)},
                      rle_case{"random", random_bytes(5000, 256, 2)},
                      rle_case{"all_values", all_values()},
                      rle_case{"four_bit", random_bytes(3001, 16, 3)},
                      rle_case{"long_run", std::vector<std::uint8_t>(70000, 0)}),
    [](const ::testing::TestParamInfo<rle_case>& info) { return info.param.name; });

// The blocks grit writes (grit 0.9.2, -gzr) for a 612-byte bitmap row of short runs, runs at and
// past the 130-byte limit, 200 bytes without a run and a run of 3 at the end.
TEST(compress_rle, writes_the_blocks_grit_writes) {
    std::vector<std::uint8_t> data;
    for (const auto& [value, count] : std::vector<std::pair<int, int>>{
             {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 130}, {5, 1}, {6, 131}, {7, 133}})
        data.insert(data.end(), static_cast<std::size_t>(count), static_cast<std::uint8_t>(value));
    for (int v = 10; v < 210; ++v) data.push_back(static_cast<std::uint8_t>(v));
    data.insert(data.end(), {8, 8, 9, 8, 8, 8, 0});
    std::vector<std::uint8_t> expected = {0x30, 0x64, 0x02, 0x00, 0x02, 0x01, 0x02, 0x02, 0x80,
                                          0x03, 0x81, 0x04, 0xFF, 0x05, 0x00, 0x05, 0xFF, 0x06,
                                          0x00, 0x06, 0xFF, 0x07, 0x80, 0x07, 0x7F};
    for (int v = 10; v < 138; ++v) expected.push_back(static_cast<std::uint8_t>(v));
    expected.push_back(0x4A);
    for (int v = 138; v < 210; ++v) expected.push_back(static_cast<std::uint8_t>(v));
    // the row's padding byte as one byte as it is, then zeros to a word
    expected.insert(expected.end(), {0x08, 0x08, 0x09, 0x80, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(data.size(), 612u);
    EXPECT_EQ(compress_rle(data), expected);
}

TEST(compress_rle, gives_the_header_its_type_and_size) {
    const std::vector<std::uint8_t> stream = compress_rle(std::vector<std::uint8_t>(0x12345, 9));
    EXPECT_EQ(stream[0], 0x30);
    EXPECT_EQ(stream[1], 0x45);
    EXPECT_EQ(stream[2], 0x23);
    EXPECT_EQ(stream[3], 0x01);
}

} // namespace
} // namespace vardel
