// What the emulator tests (tests/consoles) cannot show: the highest values of each map field,
// which their small pictures leave unset, and palettes shorter than the hardware's, which they
// never give.
#include "target/target.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vardel {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(target_map, fills_every_bit_of_each_field_with_its_highest_value) {
    const map_cell last_md{md_map_tiles - 1, md_map_palettes - 1, true, true};
    const map_cell last_nds{nds_map_tiles - 1, nds_map_palettes - 1, true, true};
    EXPECT_EQ(encode_md_map({&last_md, 1}, true), (bytes{0xFF, 0xFF}));
    EXPECT_EQ(encode_md_map({&last_md, 1}, false), (bytes{0x7F, 0xFF}));
    EXPECT_EQ(encode_nds_map({&last_nds, 1}), (bytes{0xFF, 0xFF}));
    // One field at a time at its top bit: each lands on its own bits.
    struct field_case {
        map_cell cell;
        bytes md, nds;
    };
    const field_case cases[] = {
        {{1024, 0, false, false}, {0x04, 0x00}, {}},
        {{512, 0, false, false}, {0x02, 0x00}, {0x00, 0x02}},
        {{0, 2, false, false}, {0x40, 0x00}, {0x00, 0x20}},
        {{0, 8, false, false}, {}, {0x00, 0x80}},
        {{0, 0, true, false}, {0x08, 0x00}, {0x00, 0x04}},
        {{0, 0, false, true}, {0x10, 0x00}, {0x00, 0x08}},
    };
    for (const field_case& c : cases) {
        if (!c.md.empty()) {
            EXPECT_EQ(encode_md_map({&c.cell, 1}, false), c.md) << c.cell.tile;
        }
        if (!c.nds.empty()) {
            EXPECT_EQ(encode_nds_map({&c.cell, 1}), c.nds) << c.cell.tile;
        }
    }
}

TEST(target_palettes, pad_each_palette_to_the_hardware_size) {
    // Top 6-bit levels: every color bit set.
    const std::vector<palette> short_palettes = {{{63, 63, 63}, {0, 0, 63}}, {{63, 0, 0}}};
    const bytes md = encode_md_palettes(short_palettes);
    ASSERT_EQ(md.size(), 64u);
    EXPECT_EQ((bytes(md.begin(), md.begin() + 4)), (bytes{0x0E, 0xEE, 0x00, 0x0E}));
    EXPECT_EQ((bytes(md.begin() + 32, md.begin() + 34)), (bytes{0x0E, 0x00})); // blue
    EXPECT_EQ(std::count(md.begin() + 4, md.begin() + 32, 0), 28);

    const bytes nds4 = encode_nds_palettes(short_palettes, 4);
    ASSERT_EQ(nds4.size(), 64u);
    EXPECT_EQ((bytes(nds4.begin(), nds4.begin() + 4)), (bytes{0xFF, 0x7F, 0x1F, 0x00}));
    EXPECT_EQ((bytes(nds4.begin() + 32, nds4.begin() + 34)), (bytes{0x00, 0x7C})); // blue
    const bytes nds8 = encode_nds_palettes(short_palettes, 8);
    ASSERT_EQ(nds8.size(), 1024u);
    EXPECT_EQ((bytes(nds8.begin() + 512, nds8.begin() + 514)), (bytes{0x00, 0x7C}));
    EXPECT_EQ(std::count(nds8.begin() + 4, nds8.begin() + 512, 0), 508);
}

} // namespace
} // namespace vardel
