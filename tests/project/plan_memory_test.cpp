// The plan of banks and video memory: groups shown together never share a bank, a tile or a
// screen block, reserved ones stay free, and a group that does not fit is named with what would.
#include "project/project_steps.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

// Each entry of maps is the size of one map in screen blocks, so the default asks for a single map
// of one block.
group_needs text_bg(int banks, int tiles, std::vector<int> maps = {1}) {
    group_needs n;
    n.memory = memory_kind::bg;
    n.banks = banks;
    n.tiles = tiles;
    n.map_blocks = std::move(maps);
    return n;
}

group_needs sprites(int banks, int tiles) {
    group_needs n;
    n.memory = memory_kind::obj;
    n.banks = banks;
    n.tiles = tiles;
    n.tile_reach = 1024;
    return n;
}

// The needs stay beside the plan because a place holds only the first block of each map; its size
// has to be looked up in the needs at the same index.
struct planned {
    memory_plan plan;
    std::vector<group_needs> needs;
};

planned plan_for(std::vector<group_needs> needs, std::vector<std::vector<std::size_t>> screens,
                 const reserved_memory& reserved = {}) {
    std::vector<std::string> names;
    // Names follow the index, so the group at position 1 appears as g1 in the messages the tests
    // compare.
    for (std::size_t i = 0; i < needs.size(); ++i) names.push_back("g" + std::to_string(i));
    memory_plan plan = plan_memory(needs, names, screens, reserved);
    return {std::move(plan), std::move(needs)};
}

// Every pair of groups shown together, in the same memory: no bank, tile or map block shared.
void expect_apart(const planned& p, std::size_t a, std::size_t b) {
    // A plan that carries a message ends the check here, before its places are read.
    ASSERT_EQ(p.plan.message, "");
    const group_place& x = p.plan.places[a];
    const group_place& y = p.plan.places[b];
    // Background and object ranges both count from 0, so equal numbers in different memories are
    // no collision.
    if (p.needs[a].memory != p.needs[b].memory) return;
    EXPECT_FALSE(x.banks.overlaps(y.banks)) << a << " and " << b;
    std::vector<memory_range> xs{x.tiles}, ys{y.tiles};
    // Maps and tiles share background memory, so map blocks are turned into tile units to compare
    // them: a 2 KB block is 64 tiles of 32 bytes, and block 31 becomes tiles 1984 to 2047.
    for (std::size_t i = 0; i < x.map_blocks.size(); ++i)
        xs.push_back({x.map_blocks[i] * 64, p.needs[a].map_blocks[i] * 64});
    for (std::size_t i = 0; i < y.map_blocks.size(); ++i)
        ys.push_back({y.map_blocks[i] * 64, p.needs[b].map_blocks[i] * 64});
    // Crossing both lists also catches the tiles of one group lying under a map of the other.
    for (const memory_range& r : xs)
        for (const memory_range& s : ys) EXPECT_FALSE(r.overlaps(s)) << a << " and " << b;
}

TEST(plan_memory, keeps_groups_of_one_screen_apart_and_others_free_to_share) {
    // Groups 0 and 3 are never on one screen. Together they would want 20 of the 16 background
    // banks, so the plan can only succeed if they share; groups 1 and 2 are on both screens and
    // must avoid both.
    const planned p = plan_for({text_bg(12, 600), text_bg(2, 40), sprites(4, 64), text_bg(8, 300)},
                               {{0, 1, 2}, {3, 1, 2}});
    expect_apart(p, 0, 1);
    expect_apart(p, 0, 2);
    expect_apart(p, 3, 1);
    const std::vector<group_place>& g = p.plan.places;
    EXPECT_EQ(g[0].banks, (memory_range{0, 12}));
    EXPECT_EQ(g[1].banks, (memory_range{12, 2}));
    EXPECT_EQ(g[3].banks, (memory_range{0, 8})) << "not shown with group 0: may take its banks";
    EXPECT_EQ(g[0].tiles, (memory_range{0, 600}));
    EXPECT_EQ(g[1].tiles, (memory_range{600, 40}));
    EXPECT_EQ(g[3].tiles, (memory_range{0, 300}));
    EXPECT_EQ(g[2].tiles, (memory_range{0, 64})) << "objects have memory of their own";
    // Maps from the top of background memory down.
    EXPECT_EQ(g[0].map_blocks, std::vector<int>{31});
    // Group 1 shares a screen with group 0, so its map goes one block lower, while group 3 can use
    // block 31 again.
    EXPECT_EQ(g[1].map_blocks, std::vector<int>{30});
    EXPECT_EQ(g[3].map_blocks, std::vector<int>{31});
}

TEST(plan_memory, without_screens_places_every_group_alone) {
    // With an empty screen list no group has neighbors, so two groups that each want all 16 banks
    // both start at 0.
    const planned p = plan_for({text_bg(16, 1000), text_bg(16, 1000)}, {});
    ASSERT_EQ(p.plan.message, "");
    EXPECT_EQ(p.plan.places[1].banks, (memory_range{0, 16}));
    EXPECT_EQ(p.plan.places[1].tiles, (memory_range{0, 1000}));
}

TEST(plan_memory, leaves_reserved_banks_and_tiles_free) {
    reserved_memory reserved;
    // Reserving both ends leaves banks 1 to 14, exactly the 14 the background group asks for. The
    // reserved object tiles 0 to 15 push only the sprites, to tile 16.
    reserved.bg_banks = {{15, 1}, {0, 1}};
    reserved.bg_tiles = {{0, 1}};
    reserved.obj_tiles = {{0, 16}};
    const planned p = plan_for({text_bg(14, 100), sprites(1, 8)}, {{0, 1}}, reserved);
    ASSERT_EQ(p.plan.message, "");
    EXPECT_EQ(p.plan.places[0].banks, (memory_range{1, 14}));
    EXPECT_EQ(p.plan.places[0].tiles, (memory_range{1, 100}));
    EXPECT_EQ(p.plan.places[1].tiles, (memory_range{16, 8}));
}

TEST(plan_memory, starts_8_bit_palettes_on_the_banks_they_need) {
    group_needs eight = text_bg(16, 200);
    eight.bank_step = 16; // one palette of 256 colors: bank 0 only
    group_needs affine = text_bg(2, 100);
    affine.bank_step = 2; // palettes of 32 colors start on an even bank
    affine.tile_step = 2;
    // Group 0 takes bank 0, so bank 1 is the first free one, but a step of 2 moves the start on to
    // bank 2.
    const planned p = plan_for({text_bg(1, 10), affine}, {{0, 1}});
    ASSERT_EQ(p.plan.message, "");
    EXPECT_EQ(p.plan.places[1].banks, (memory_range{2, 2}));
    // A step of 16 leaves bank 0 as the only start, and group 0 holds it. A smaller count would
    // not help, so the message offers only another screen.
    const planned q = plan_for({text_bg(1, 10), eight}, {{0, 1}});
    EXPECT_EQ(q.plan.message,
              "Group g1 needs 16 background palette banks from bank 0, and none lie free beside "
              "g0: show it in a screen with fewer groups");
}

TEST(plan_memory, numbers_tiles_from_the_lowest_character_block_that_reaches_them) {
    // 4-bit tiles: 1024 numbers from a block; 8-bit ones count two 32-byte tiles each.
    group_needs late = text_bg(1, 300);
    const planned p = plan_for({text_bg(1, 900), late}, {{0, 1}});
    ASSERT_EQ(p.plan.message, "");
    // The last tile is 1199, beyond the 1024 numbers block 0 reaches. Block 1 starts at tile 512
    // and reaches 1535, so the group's first tile is numbered 388 from there.
    EXPECT_EQ(p.plan.places[1].tiles, (memory_range{900, 300}));
    EXPECT_EQ(p.plan.places[1].char_block, 1);
    EXPECT_EQ(placement_for({}, p.needs[1], p.plan.places[1]).first_tile, 900 - 512);
    const planned q = plan_for({text_bg(1, 300), text_bg(1, 300)}, {{0, 1}});
    EXPECT_EQ(q.plan.places[1].char_block, 0) << "block 0 still reaches tile 599";
}

TEST(plan_memory, names_the_group_that_does_not_fit_and_what_would) {
    reserved_memory reserved;
    reserved.bg_banks = {{15, 1}};
    // Group 0 takes banks 0 to 2 and bank 15 is reserved, which leaves 3 to 14: 12 banks, one
    // short of the 13 wanted.
    const planned banks = plan_for({text_bg(3, 10), text_bg(13, 10)}, {{0, 1}}, reserved);
    EXPECT_EQ(banks.plan.message,
              "Group g1 needs 13 background palette banks, and at most 12 lie free together "
              "(banks 3-14) beside g0, reserved banks: give it pal_cnt 12, or show it in a screen "
              "with fewer groups");
    group_needs budget = text_bg(1, 700);
    // The range is a first tile and a count, so it spans 100 to 599 and is itself the limit. Group
    // 0 uses tiles outside it and is therefore not named in the message.
    budget.fixed_tiles = memory_range{100, 500};
    const planned tiles = plan_for({text_bg(1, 50), budget}, {{0, 1}});
    EXPECT_EQ(tiles.plan.message,
              "Group g1 needs 700 tiles of 32 bytes (22400 bytes) of background video memory in "
              "its tiles 100-599, and at most 500 lie free together (tiles 100-599): give it "
              "--max-tiles=500, or show it in a screen with fewer groups");
    // Object memory has 1024 tiles, so 1000 for the first group leave 24. Only the start of the
    // message is matched here.
    const planned objects = plan_for({sprites(1, 1000), sprites(1, 100)}, {{0, 1}});
    EXPECT_NE(objects.plan.message.find("Group g1 needs 100 tiles of 32 bytes (3200 bytes) of "
                                        "object video memory, and at most 24 lie free"),
              std::string::npos)
        << objects.plan.message;
}

TEST(plan_memory, refuses_maps_that_find_no_screen_blocks) {
    std::vector<group_needs> needs;
    // Nine maps of 4 blocks need 36, and background memory has 32. The first eight fit only by
    // filling it completely, so g8 is named only if no tiles have claimed a block before the maps
    // are placed.
    for (int i = 0; i < 9; ++i) needs.push_back(text_bg(1, 10, {4}));
    std::vector<std::size_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8};
    const planned p = plan_for(needs, {all});
    EXPECT_NE(p.plan.message.find("Group g8 needs 4 screen blocks (8 KB) of background memory for "
                                  "a map, and none that many lie free together"),
              std::string::npos)
        << p.plan.message;
}

TEST(plan_memory, places_fixed_ranges_first_and_others_around_them) {
    // The fixed group is listed second on purpose: in list order group 0 would take bank 0 and
    // tile 0 first.
    group_needs fixed = text_bg(4, 100);
    fixed.fixed_banks = memory_range{0, 4};
    fixed.fixed_tiles = memory_range{0, 128};
    const planned p = plan_for({text_bg(4, 100), fixed}, {{0, 1}});
    ASSERT_EQ(p.plan.message, "");
    EXPECT_EQ(p.plan.places[1].banks, (memory_range{0, 4}));
    EXPECT_EQ(p.plan.places[1].tiles, (memory_range{0, 100}));
    EXPECT_EQ(p.plan.places[0].banks, (memory_range{4, 4}));
    // Only the 100 tiles in use are taken from the fixed range of 128, so group 0 starts at tile
    // 100, inside that range.
    EXPECT_EQ(p.plan.places[0].tiles, (memory_range{100, 100}));
}

} // namespace
} // namespace vardel
