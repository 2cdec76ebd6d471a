// A group's conversion kept between builds: read back as it was, and refused when changed.
#include "project/project_steps.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

// Two pictures that differ only in frames: the first leaves it empty and the sheet fills it, so
// the round trip covers both states of the optional value.
std::vector<converted_picture> sample_conversion() {
    converted_picture a;
    a.tiles_x = 2;
    a.tiles_y = 1;
    a.tiles.groups.tile_groups = {0, 1};
    a.tiles.groups.palette_set = {palette(16, color6{1, 2, 3}), palette(16, color6{4, 5, 6})};
    a.tiles.index_tiles.resize(2);
    for (std::size_t i = 0; i < 64; ++i) {
        // Indexes run up from 0 to 15 in the first tile and down from 15 in the second, so they
        // stay within 16 colors and swapped tiles would compare unequal.
        a.tiles.index_tiles[0][i] = static_cast<std::uint8_t>(i % 16);
        a.tiles.index_tiles[1][i] = static_cast<std::uint8_t>(15 - i % 16);
    }
    converted_picture sheet = a;
    sheet.frames = frame_sheet{{16, 8}, 1, 1};
    return {a, sheet};
}

// The has_value comparison must come before the last clause: once both sides agree, testing
// x.frames alone tells that y.frames can be read too.
bool same(const converted_picture& x, const converted_picture& y) {
    return x.tiles_x == y.tiles_x && x.tiles_y == y.tiles_y &&
           x.tiles.groups.tile_groups == y.tiles.groups.tile_groups &&
           x.tiles.groups.palette_set == y.tiles.groups.palette_set &&
           x.tiles.index_tiles == y.tiles.index_tiles &&
           x.frames.has_value() == y.frames.has_value() &&
           (!x.frames ||
            (x.frames->shape == y.frames->shape && x.frames->frames_x == y.frames->frames_x &&
             x.frames->frames_y == y.frames->frames_y));
}

TEST(conversion_file, reads_back_the_pictures_it_was_given) {
    const std::vector<converted_picture> pictures = sample_conversion();
    std::vector<converted_picture> back;
    ASSERT_TRUE(decode_conversion(encode_conversion(pictures), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(same(back[0], pictures[0]));
    EXPECT_TRUE(same(back[1], pictures[1]));
}

TEST(conversion_file, refuses_bytes_cut_short_or_changed) {
    const std::vector<std::uint8_t> bytes = encode_conversion(sample_conversion());
    std::vector<converted_picture> back;
    // Steps of 37 sample the offsets. Each serves twice: one bit is flipped there, then the intact
    // bytes are cut to that length, which at 0 gives an empty span.
    for (std::size_t at = 0; at < bytes.size(); at += 37) {
        std::vector<std::uint8_t> changed = bytes;
        changed[at] ^= 0x10;
        EXPECT_FALSE(decode_conversion(changed, back)) << "byte " << at;
        EXPECT_FALSE(decode_conversion(std::span(bytes).first(at), back)) << at << " bytes";
    }
}

} // namespace
} // namespace vardel
