#include "encode/encode.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace vardel {
namespace {

// One copy of a stream: how many bytes, from how far back.
struct copy_item {
    std::size_t length = 0, distance = 0;
};

struct unpacked {
    std::vector<std::uint8_t> bytes;
    std::vector<copy_item> copies;
    std::size_t stream_bytes = 0; // the bytes the items took, header included
};

// Unpacks an LZ77 stream as LZ77UnCompVram does it: the bytes gather in pairs and reach memory a
// halfword at a time, so a copy that reads a byte not yet in memory reads what was there before
// (here: nothing, which fails the unpacking). Empty for a stream that is not LZ77 or runs short.
std::optional<unpacked> unpack_like_vram(const std::vector<std::uint8_t>& stream) {
    if (stream.size() < 4 || stream[0] != 0x10) return std::nullopt;
    const std::size_t size = stream[1] | stream[2] << 8 | stream[3] << 16;
    std::vector<int> memory(size, -1); // -1: not written
    unpacked result;
    int held = -1; // the first byte of a halfword, until its pair comes
    std::size_t at = 4, out = 0;
    const auto put = [&](int byte) {
        if (out % 2 == 0) {
            held = byte;
        } else {
            memory[out - 1] = held;
            memory[out] = byte;
        }
        ++out;
    };
    while (out < size) {
        if (at >= stream.size()) return std::nullopt;
        const std::uint8_t flags = stream[at++];
        for (int bit = 7; bit >= 0 && out < size; --bit) {
            if ((flags >> bit & 1) == 0) {
                if (at >= stream.size()) return std::nullopt;
                put(stream[at++]);
                continue;
            }
            if (at + 1 >= stream.size()) return std::nullopt;
            const copy_item c{static_cast<std::size_t>(stream[at] >> 4) + 3,
                              static_cast<std::size_t>((stream[at] & 15) << 8 | stream[at + 1]) +
                                  1};
            at += 2;
            result.copies.push_back(c);
            if (c.distance > out || out + c.length > size) return std::nullopt;
            for (std::size_t k = 0; k < c.length; ++k) {
                const int byte = memory[out - c.distance];
                if (byte < 0) return std::nullopt; // still held back: the copy reads garbage
                put(byte);
            }
        }
    }
    if (size % 2 == 1) memory[size - 1] = held; // a last odd byte never reaches video memory
    result.stream_bytes = at;
    for (const int byte : memory) result.bytes.push_back(static_cast<std::uint8_t>(byte));
    return result;
}

std::vector<std::uint8_t> repeat_pattern(std::vector<std::uint8_t> pattern, std::size_t size) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size; ++i) out.push_back(pattern[i % pattern.size()]);
    return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t size, int alphabet, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(random() % alphabet));
    return out;
}

// Random bytes, then the same block 4096 and 4097 bytes later: one copy reaches back exactly as
// far as a copy can, the other just too far.
std::vector<std::uint8_t> repeats_at_the_window_edge() {
    std::vector<std::uint8_t> out = random_bytes(5000, 256, 7);
    for (std::size_t i = 0; i < 18; ++i) {
        out[4096 + i] = out[i];
        out[200 + 4097 + i] = out[200 + i];
    }
    return out;
}

std::vector<std::uint8_t> converted_tiles() {
    test::temp_dir dir;
    const std::string in = std::string(VARDEL_IMAGES_DIR) + "/screen8.bmp";
    EXPECT_EQ(test::run_in_process({"-r", "16", "0", in, dir / "out"}).status, 0);
    return test::read_file(dir / "out.gfx");
}

TEST(compress_lz77, unpacks_halfword_by_halfword_to_the_same_bytes) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"two bytes", {0x42, 0x42}},
        {"a run of zeros", std::vector<std::uint8_t>(1000, 0)},
        {"a run with an odd length", std::vector<std::uint8_t>(999, 0xA5)},
        {"a period of two", repeat_pattern({1, 2}, 500)},
        {"a period of three", repeat_pattern({1, 2, 3}, 500)},
        {"a period of 19", repeat_pattern(random_bytes(19, 256, 1), 3000)},
        {"four symbols", random_bytes(20000, 4, 2)},
        {"noise", random_bytes(5000, 256, 3)},
        {"repeats at the window edge", repeats_at_the_window_edge()},
        {"in three parts", random_bytes(1 << 19 | 12345, 6, 4)},
        {"tiles of a picture", converted_tiles()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> stream = compress_lz77(c.data);
        EXPECT_EQ(stream.size() % 4, 0u);
        const std::optional<unpacked> u = unpack_like_vram(stream);
        ASSERT_TRUE(u.has_value());
        EXPECT_TRUE(u->bytes == c.data);
        EXPECT_LE(stream.size() - u->stream_bytes, 3u) << "padding only after the items";
        for (const copy_item& copy : u->copies) {
            EXPECT_GE(copy.distance, 2u) << "a copy of the byte just written";
            EXPECT_LE(copy.distance, 4096u);
        }
        // Never more than every byte as it is, with its flag bits.
        EXPECT_LE(stream.size(), (4 + c.data.size() + (c.data.size() + 7) / 8 + 3) / 4 * 4);
        EXPECT_TRUE(compress_lz77(c.data) == stream) << "the same bytes on every run";
    }
}

TEST(compress_lz77, writes_the_header_and_takes_the_fewest_bits) {
    // 4096 zeros: two bytes as they are (no copy may read the byte before it), then copies of
    // 18 two bytes back, the last one of 8: 230 items, 29 flag bytes, 458 bytes of items.
    const std::vector<std::uint8_t> stream = compress_lz77(std::vector<std::uint8_t>(4096, 0));
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(test::le32(stream, 0), 0x10u | 4096u << 8);
    EXPECT_EQ(stream.size(), 492u); // 4 + 29 + 458 = 491, padded to a word
    const std::optional<unpacked> u = unpack_like_vram(stream);
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->copies.size(), 228u);
    // Of "abcab" the last two bytes cannot be a copy (3 bytes at least): all five as they are.
    const std::vector<std::uint8_t> short_repeat = {'a', 'b', 'c', 'a', 'b'};
    EXPECT_EQ(unpack_like_vram(compress_lz77(short_repeat))->copies.size(), 0u);
    // "abcabc...": after three bytes, one copy of the rest, 3 to 18 bytes at distance 3.
    const std::optional<unpacked> periodic =
        unpack_like_vram(compress_lz77(repeat_pattern({'a', 'b', 'c'}, 21)));
    ASSERT_EQ(periodic->copies.size(), 1u);
    EXPECT_EQ(periodic->copies[0].length, 18u);
    EXPECT_EQ(periodic->copies[0].distance, 3u);
}

// Twenty recent places that begin as the best one does but match only a little, and the best
// one, of 18 bytes, before them all: 16 tries never reach it, the whole window does.
TEST(compress_lz77, searching_the_whole_window_finds_the_longest_match) {
    std::vector<std::uint8_t> data = random_bytes(18, 256, 5);
    data[0] = 'A';
    data[1] = 'B';
    data[2] = 'C';
    const std::vector<std::uint8_t> best(data.begin(), data.end());
    for (int i = 0; i < 20; ++i) {
        const std::vector<std::uint8_t> near =
            random_bytes(15, 256, static_cast<std::uint32_t>(10 + i));
        data.insert(data.end(), {'A', 'B', 'C'});
        data.insert(data.end(), near.begin(), near.end());
    }
    data.insert(data.end(), best.begin(), best.end());
    const std::vector<std::uint8_t> deep = compress_lz77_searching(data, lz77_whole_window);
    const std::optional<unpacked> u = unpack_like_vram(deep);
    ASSERT_TRUE(u.has_value());
    EXPECT_TRUE(u->bytes == data);
    ASSERT_FALSE(u->copies.empty());
    EXPECT_EQ(u->copies.back().length, 18u);
    EXPECT_EQ(u->copies.back().distance, data.size() - 18);
    // 16 tries find the rest of it from its second byte on, the first byte as it is.
    EXPECT_EQ(unpack_like_vram(compress_lz77(data))->copies.back().length, 17u);
    // Never longer than the shallow search, and every copy still VRAM-safe, on the cases above.
    for (const std::vector<std::uint8_t>& d :
         {random_bytes(20000, 4, 2), repeat_pattern({1, 2}, 500), converted_tiles()}) {
        const std::vector<std::uint8_t> stream = compress_lz77_searching(d, lz77_whole_window);
        const std::optional<unpacked> v = unpack_like_vram(stream);
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(v->bytes == d);
        EXPECT_LE(stream.size(), compress_lz77(d).size());
        for (const copy_item& copy : v->copies) EXPECT_GE(copy.distance, 2u);
    }
}

} // namespace
} // namespace vardel
