/*
 * Tests the path from a sheet of tiles to sprite data: a shape is parsed from text, the sheet is
 * divided into frames of that shape, and the frames are stacked, dithered and encoded as tiles,
 * palettes and one map entry a frame. The helpers build small sheets whose tiles can be recognized
 * afterwards, so that an expected order can be written out by hand. The dithering tests hold no
 * fixed output but compare two routes to one result: a stack against one with transparent rows,
 * and a stack against its frames dithered alone. Random colors come from fixed seeds, so the input
 * repeats from run to run.
 */
#include "dither/dither.h"
#include "dither/dither_steps.h"
#include "raw/raw.h"
#include "refine/refine.h"
#include "sprites/sprites.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace vardel {
namespace {

// The last two numbers of a row are the object codes: shape 0 is square, 1 wide and 2 tall, and
// size counts up within the shape. The capital X in 32X64 is deliberate: either case must separate
// the two sides.
TEST(parse_sprite_shape, takes_the_twelve_object_shapes_and_nothing_else) {
    const struct {
        const char* text;
        int width, height, shape, size;
    } shapes[] = {
        {"8x8", 8, 8, 0, 0},     {"16x16", 16, 16, 0, 1}, {"32x32", 32, 32, 0, 2},
        {"64x64", 64, 64, 0, 3}, {"16x8", 16, 8, 1, 0},   {"32x8", 32, 8, 1, 1},
        {"32x16", 32, 16, 1, 2}, {"64x32", 64, 32, 1, 3}, {"8x16", 8, 16, 2, 0},
        {"8x32", 8, 32, 2, 1},   {"16x32", 16, 32, 2, 2}, {"32X64", 32, 64, 2, 3},
    };
    for (const auto& s : shapes) {
        const std::optional<sprite_shape> parsed = parse_sprite_shape(s.text);
        // An assertion and not an expectation, because the lines below dereference the optional.
        ASSERT_TRUE(parsed) << s.text;
        EXPECT_EQ(*parsed, (sprite_shape{s.width, s.height})) << s.text;
        const object_codes codes = object_codes_for(*parsed);
        EXPECT_EQ(codes.shape, s.shape) << s.text;
        EXPECT_EQ(codes.size, s.size) << s.text;
    }
    // 24x24, 64x16 and 8x64 are whole tiles and still no object shape, so dividing by 8 is not
    // enough to pass. Others, such as the sizes with a space or "px" around them, check that the
    // whole text has to match.
    for (const char* bad : {"", "8", "x8", "8x", "24x24", "64x16", "8x64", "128x128", "-8x8",
                            "8x8x8", " 8x8", "8x8 ", "8*8", "0x0", "16x16px"})
        EXPECT_FALSE(parse_sprite_shape(bad)) << bad;
}

// Tile t of a sheet: its pixels all (t, t, t), so that a tile's place shows where it came from.
cut_picture numbered_sheet(std::int32_t tiles_x, std::int32_t tiles_y) {
    cut_picture sheet{{}, {}, tiles_x, tiles_y};
    for (std::int32_t t = 0; t < tiles_x * tiles_y; ++t) {
        // The number has to fit 8 bits: tile 256 would look like tile 0, so a sheet should have at
        // most 256 tiles.
        const auto level = static_cast<std::uint8_t>(t);
        tile_pixels tile;
        tile.fill({level, level, level});
        sheet.tile_set.push_back(tile);
    }
    return sheet;
}

// Reads back what numbered_sheet wrote. One channel of the first pixel is enough, since a numbered
// tile is a single gray throughout.
std::vector<int> numbers_of(std::span<const tile_pixels> tiles) {
    std::vector<int> numbers;
    for (const tile_pixels& t : tiles) numbers.push_back(t[0].blue);
    return numbers;
}

TEST(stack_frames, puts_each_frame_row_by_row_below_the_one_before) {
    // 7x3 tiles hold 3x1 frames of 16x16; the last tile column and row belong to none.
    const cut_picture sheet = numbered_sheet(7, 3);
    // Whole frames are counted by dividing down: 7 / 2 = 3 across and 3 / 2 = 1 down. Column 6 and
    // row 2 are left over.
    const frame_sheet frames = frame_sheet_for(7, 3, {16, 16});
    EXPECT_EQ(frames.frames_x, 3);
    EXPECT_EQ(frames.frames_y, 1);
    // The sheet is passed as a copy, so the original stays as it was built.
    const cut_picture stack = stack_frames(cut_picture{sheet}, frames);
    // The stack is one frame wide, 2 tiles, and 3 frames of 2 rows each make it 6 rows high.
    EXPECT_EQ(stack.tiles_x, 2);
    EXPECT_EQ(stack.tiles_y, 6);
    EXPECT_EQ(stack.frame_tiles, 4u);
    EXPECT_EQ(stack.frame_rows, 2);
    EXPECT_TRUE(stack.tile_masks.empty()); // as opaque as the sheet
    // Each frame's four tiles, the next frame's after them.
    const std::vector<int> object_order{0, 1, 7, 8, 2, 3, 9, 10, 4, 5, 11, 12};
    // Sheet rows are 7 tiles long, so frame 0 takes tiles 0 and 1 and, one row down, 7 and 8.
    // Frame 1 starts two columns on, with 2, 3, 9 and 10.
    EXPECT_EQ(numbers_of(stack.tile_set), object_order);
    EXPECT_EQ(numbers_of(pick_tiles(std::span<const tile_pixels>(stack.tile_set),
                                    find_object_tiles(frames))),
              object_order);
    // Back in the sheet's places, without the tiles that no frame holds.
    const std::vector<int> sheet_order{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    // The places found here index the stack, not the sheet: sheet tile 2 is the first of frame 1
    // and so lies at place 4 of the stack.
    EXPECT_EQ(numbers_of(pick_tiles(std::span<const tile_pixels>(stack.tile_set),
                                    find_sheet_tiles(frames))),
              sheet_order);
}

// The frames stacked as pieces of pictures are, with a row of transparent tiles between two,
// as the stack of frames once held them.
cut_picture stack_with_transparent_rows(const cut_picture& sheet, const frame_sheet& frames) {
    std::vector<stack_piece> pieces;
    // Frames are numbered along the sheet's rows, and a piece's corner is counted in tiles. With 4
    // frames of 16x16 across, frame 5 is in column 1 and row 1, so its corner is tile (2, 2).
    for (std::size_t f = 0; f < frames.frame_count(); ++f)
        pieces.push_back({0, static_cast<std::int32_t>(f % frames.frames_x) * frames.tiles_wide(),
                          static_cast<std::int32_t>(f / frames.frames_x) * frames.tiles_high(),
                          frames.tiles_wide(), frames.tiles_high()});
    // The picture needs a name of its own, because the span passed below points at it during the
    // call.
    const tiled_picture source = sheet.view();
    return stack_pieces({&source, 1}, pieces).stacked;
}

// The tiles of a stack with transparent rows that hold the frames, in the order of the stack
// without them.
std::vector<std::size_t> frame_places(const frame_sheet& frames) {
    std::vector<std::size_t> places;
    // One row more than the frame has, for the transparent row after it. For 16x16 frames a step
    // is 3 rows of 2 tiles: frame 0 is at 0 to 3, tiles 4 and 5 are transparent, and frame 1
    // starts at 6.
    const std::size_t rows = static_cast<std::size_t>(frames.tiles_high()) + 1;
    const auto wide = static_cast<std::size_t>(frames.tiles_wide());
    for (std::size_t f = 0; f < frames.frame_count(); ++f)
        for (std::size_t t = 0; t < frames.tiles_per_frame(); ++t)
            places.push_back(f * rows * wide + t);
    return places;
}

// A stack of frames one below the other, the diffusion kept within each, shows what the stack
// with a row of transparent tiles between the frames showed: the same slots and passed-on errors
// in both forms of the diffusion, the same error flowing into each tile, and the same
// similarity to the picture, on frames of one tile to frames of several rows.
TEST(stack_frames, shows_what_a_row_of_transparent_tiles_between_frames_showed) {
    std::mt19937 random(17);
    for (const sprite_shape shape :
         {sprite_shape{8, 8}, sprite_shape{16, 16}, sprite_shape{32, 16}, sprite_shape{16, 32}}) {
        // Nine tiles a side leave a column over for the shapes two or four tiles wide, and a row
        // over for those two or four tiles high. Tiles outside the frames are thus part of the
        // test too.
        const std::int32_t tiles_x = 9, tiles_y = 9;
        cut_picture sheet{{}, {}, tiles_x, tiles_y};
        for (std::int32_t t = 0; t < tiles_x * tiles_y; ++t) {
            tile_pixels tile;
            for (color6& c : tile)
                c = {static_cast<std::uint8_t>(random() % 64),
                     static_cast<std::uint8_t>(random() % 64),
                     static_cast<std::uint8_t>(random() % 64)};
            sheet.tile_set.push_back(tile);
        }
        // Once there are masks, each tile needs one; 0 leaves it opaque. Tile 10, in column 1 and
        // row 1, belongs to a frame in all four shapes, so its transparent pixels reach both
        // stacks.
        sheet.tile_masks.assign(sheet.tile_set.size(), 0);
        sheet.tile_masks[10] = 0x00FF00FF00FF00FF;
        const frame_sheet frames = frame_sheet_for(tiles_x, tiles_y, shape);
        const cut_picture old_stack = stack_with_transparent_rows(sheet, frames);
        const cut_picture stack = stack_frames(cut_picture{sheet}, frames);
        const std::vector<std::size_t> places = frame_places(frames);
        // Checked first, since the later comparisons pick tiles by these places and would mean
        // nothing if the places were wrong.
        ASSERT_EQ(pick_tiles(std::span<const tile_pixels>(old_stack.tile_set), places),
                  stack.tile_set);
        // Slot 0 keeps the transparent color in each palette; random colors go into slots 1 to 15.
        std::vector<palette> palettes(3, palette(16, transparent_color));
        for (palette& pal : palettes)
            for (std::size_t s = 1; s < 16; ++s)
                pal[s] = {static_cast<std::uint8_t>(random() % 64),
                          static_cast<std::uint8_t>(random() % 64),
                          static_cast<std::uint8_t>(random() % 64)};
        std::vector<std::uint8_t> groups(stack.tile_set.size());
        // All tiles of a frame get the same palette, and frames take the three in turn, so that
        // neighbors in the stack differ: frames 0, 1, 2 and 3 use 0, 1, 2 and 0.
        for (std::size_t t = 0; t < groups.size(); ++t)
            groups[t] = static_cast<std::uint8_t>(t / stack.frame_tiles % 3);
        // The transparent tiles stay in group 0, and the frames' groups are copied to their
        // places. Both stacks must use the same palettes, or their slots could not be compared.
        std::vector<std::uint8_t> old_groups(old_stack.tile_set.size(), 0);
        for (std::size_t i = 0; i < places.size(); ++i) old_groups[places[i]] = groups[i];
        const palette_layout layout(0, true);
        for (const dither_form form : {dither_form::six_bit, dither_form::five_bit}) {
            std::vector<tile_errors> old_errors, errors;
            const std::vector<tile_indices> old_slots = dither_tiles_keeping_errors(
                old_stack.view(), {old_groups, palettes}, layout, old_errors, form);
            const std::vector<tile_indices> slots =
                dither_tiles_keeping_errors(stack.view(), {groups, palettes}, layout, errors, form);
            ASSERT_EQ(pick_tiles(std::span<const tile_indices>(old_slots), places), slots)
                << shape.width << "x" << shape.height;
            ASSERT_EQ(pick_tiles(std::span<const tile_errors>(old_errors), places), errors);
            // Both vectors are sized beforehand, one inflow a tile, to be filled in by the calls
            // below.
            std::vector<tile_inflow> old_inflow(old_stack.tile_set.size()),
                inflow(stack.tile_set.size());
            // The old stack gives no frame height, as its transparent rows already hold the frames
            // apart. The new one passes frame_rows to tell where one frame ends and the next
            // begins.
            collect_tile_inflow(old_stack.tiles_x, old_stack.tiles_y, old_errors, 0, old_inflow);
            collect_tile_inflow(stack.tiles_x, stack.tiles_y, errors, 0, inflow, stack.frame_rows);
            ASSERT_EQ(pick_tiles(std::span<const tile_inflow>(old_inflow), places), inflow);
            // Compared without a tolerance: the additional transparent tiles must leave the
            // measure unchanged.
            EXPECT_EQ(measure_similarity(old_stack.view(), {old_groups, palettes}, old_slots),
                      measure_similarity(stack.view(), {groups, palettes}, slots));
        }
    }
}

TEST(stack_frames, keeps_the_error_diffusion_of_each_frame_to_itself) {
    // Frames of 16x8 dithered in their stack give the slots each gives dithered alone, in the
    // 6-bit diffusion and in the 5-bit one of --refine.
    std::mt19937 random(16);
    // Six by two tiles hold 3 x 2 = 6 frames, each of two tiles side by side. Tile 4, masked
    // below, is the left half of frame 2.
    cut_picture sheet{{}, {}, 6, 2};
    for (int t = 0; t < 12; ++t) {
        tile_pixels tile;
        for (color6& c : tile)
            c = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
                 static_cast<std::uint8_t>(random() % 64)};
        sheet.tile_set.push_back(tile);
    }
    sheet.tile_masks.assign(12, 0);
    sheet.tile_masks[4] = 0xF0F0F0F0F0F0F0F0; // some transparent pixels
    const frame_sheet frames = frame_sheet_for(6, 2, {16, 8});
    const cut_picture stack = stack_frames(cut_picture{sheet}, frames);
    const palette_layout layout(0);
    std::vector<palette> palettes;
    for (int g = 0; g < 2; ++g) {
        palette pal(16, transparent_color);
        // The formulas stay within 6-bit levels: at slot 15 of palette 1 they give 61, 3 and 40.
        // Palette 1 differs from palette 0 in two channels, so a frame with the wrong palette
        // would show.
        for (std::size_t s = 1; s < 16; ++s)
            pal[s] = {static_cast<std::uint8_t>(s * 4 + g), static_cast<std::uint8_t>(63 - s * 4),
                      static_cast<std::uint8_t>(g * 40)};
        palettes.push_back(pal);
    }
    std::vector<std::uint8_t> groups(stack.tile_set.size());
    for (std::size_t t = 0; t < groups.size(); ++t)
        groups[t] = static_cast<std::uint8_t>(t / stack.frame_tiles % 2);
    const std::vector<std::size_t> order = find_object_tiles(frames);
    for (const dither_form form : {dither_form::six_bit, dither_form::five_bit}) {
        const dithering how{dither_method::diffusion, form};
        const std::vector<tile_indices> stacked =
            dither_picture(how, stack.view(), {groups, palettes}, layout);
        for (std::size_t f = 0; f < frames.frame_count(); ++f) {
            // The two tiles of frame f. The same places select its pixels, its masks and its part
            // of the stacked result.
            const std::span<const std::size_t> at = std::span(order).subspan(f * 2, 2);
            const std::vector<tile_pixels> tiles =
                pick_tiles(std::span<const tile_pixels>(stack.tile_set), at);
            const std::vector<tile_mask> masks =
                pick_tiles(std::span<const tile_mask>(stack.tile_masks), at);
            // The frame alone must get the palette it had in the stack, f % 2, as the groups above
            // alternate by frame.
            const std::vector<std::uint8_t> own(2, static_cast<std::uint8_t>(f % 2));
            EXPECT_EQ(dither_picture(how, {tiles, masks, 2, 1}, {own, palettes}, layout),
                      pick_tiles(std::span<const tile_indices>(stacked), at))
                << "frame " << f << (form == dither_form::five_bit ? " in 5-bit levels" : "");
        }
    }
}

// The slots count up from `first` and wrap at 16, so they fit 4 bits. Tiles with different first
// slots differ from their first pixel on.
tile_indices tile_of(std::uint8_t first) {
    tile_indices tile;
    for (std::size_t i = 0; i < tile.size(); ++i)
        tile[i] = static_cast<std::uint8_t>((first + i) % 16);
    return tile;
}

// The slots of a frame of 16x8 (two tiles) mirrored as the object's flip bits show it.
std::vector<tile_indices> mirrored_frame(const std::vector<tile_indices>& frame, bool h, bool v) {
    std::vector<tile_indices> out(2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Mirroring spans the whole frame and not each tile, so the two tiles also change
            // places: with h, x = 0 reads column 15, which is column 7 of the right tile.
            const int sx = h ? 15 - x : x, sy = v ? 7 - y : y;
            out[static_cast<std::size_t>(x / 8)][static_cast<std::size_t>(y * 8 + x % 8)] =
                frame[static_cast<std::size_t>(sx / 8)][static_cast<std::size_t>(sy * 8 + sx % 8)];
        }
    return out;
}

// An entry is two bytes. A table of odd length makes le16 throw instead of being cut short.
std::vector<std::uint32_t> entries_of(const std::vector<std::uint8_t>& table) {
    std::vector<std::uint32_t> entries;
    for (std::size_t at = 0; at < table.size(); at += 2) entries.push_back(test::le16(table, at));
    return entries;
}

TEST(encode_sprites, numbers_each_frames_first_tile_and_bank) {
    const frame_sheet frames = frame_sheet_for(4, 1, {16, 8});
    const std::vector<tile_indices> tiles{tile_of(1), tile_of(2), tile_of(3), tile_of(4)};
    const std::vector<std::uint8_t> groups{1, 0};
    const std::vector<palette> palettes(2, palette(16, color6{2, 4, 6}));
    layer_settings layers;
    layers.first_tile = 100;
    layers.first_palette = 3;
    const gba_data four = encode_sprites(
        {{spread_frame_groups(groups, frames.tiles_per_frame(), tiles.size()), palettes}, tiles},
        frames, 16, false, layers);
    // The bank is the frame's group plus first_palette, 1 + 3 = 4 and 0 + 3 = 3, in the top four
    // bits. The second frame starts two tiles after the first, at 102.
    EXPECT_EQ(entries_of(four.raw.map), (std::vector<std::uint32_t>{0x4000 | 100, 0x3000 | 102}));
    EXPECT_EQ(four.raw.gfx.size(), 4u * 32);
    EXPECT_EQ(four.raw.pal.size(), 2u * 16 * 2);
    EXPECT_EQ(four.layout.tile_count, 4u);
    // The sprite layout is optional, so it has to be present before the lines below read it.
    ASSERT_TRUE(four.layout.sprites);
    EXPECT_EQ(four.layout.sprites->frame_count, 2u);
    EXPECT_EQ(four.layout.sprites->tiles_per_frame, 2u);
    EXPECT_EQ(four.layout.sprites->object_shape, 1);
    EXPECT_EQ(four.layout.sprites->object_size, 0);
    // 256 colors: no bank, and two tile numbers a tile.
    layers.first_palette = 0;
    const std::vector<palette> one(1, palette(256, color6{}));
    const gba_data eight =
        encode_sprites({{spread_frame_groups(std::vector<std::uint8_t>{0, 0},
                                             frames.tiles_per_frame(), tiles.size()),
                         one},
                        tiles},
                       frames, 256, false, layers);
    // Tile numbers count 32 bytes, and a tile of 256 colors takes 64. The second frame thus starts
    // at 100 + 2 x 2 = 104, while first_tile itself is not doubled.
    EXPECT_EQ(entries_of(eight.raw.map), (std::vector<std::uint32_t>{100, 104}));
    EXPECT_EQ(eight.raw.gfx.size(), 4u * 64);
    EXPECT_EQ(eight.raw.pal.size(), 256u * 2);
}

TEST(encode_sprites, stores_equal_and_mirrored_frames_once) {
    const frame_sheet frames = frame_sheet_for(12, 1, {16, 8});
    // The tiles of b equal each other and also a's first tile mirrored top to bottom. Still b is a
    // new frame, because a match must hold for the whole frame.
    const std::vector<tile_indices> a{tile_of(1), tile_of(5)}, b{tile_of(9), tile_of(9)};
    std::vector<tile_indices> tiles;
    const std::vector<std::vector<tile_indices>> sheet{a,
                                                       mirrored_frame(a, true, false),
                                                       b,
                                                       mirrored_frame(a, false, true),
                                                       mirrored_frame(a, true, true),
                                                       a};
    for (const auto& frame : sheet) tiles.insert(tiles.end(), frame.begin(), frame.end());
    // In 16 colors a frame shares the tiles of a frame of another palette.
    const std::vector<std::uint8_t> groups{0, 1, 1, 2, 0, 3};
    const std::vector<palette> palettes(4, palette(16));
    const gba_data d = encode_sprites(
        {{spread_frame_groups(groups, frames.tiles_per_frame(), tiles.size()), palettes}, tiles},
        frames, 16, true, {});
    // Frames 0, 1, 3, 4 and 5 all point at tile 0, with the flips that turn the stored frame into
    // the one shown, and each keeps its own bank. Frame 2 starts at tile 2.
    EXPECT_EQ(
        entries_of(d.raw.map),
        (std::vector<std::uint32_t>{0x0000, 0x1000 | frame_flip_h, 0x1002, 0x2000 | frame_flip_v,
                                    frame_flip_h | frame_flip_v, 0x3000}));
    std::vector<std::uint8_t> kept;
    // Both tiles of b are expected although they are equal: an object reads its frame's tiles in
    // sequence, so single tiles within a frame cannot be shared.
    for (const tile_indices& t : {a[0], a[1], b[0], b[1]}) append_tile_bytes(kept, t, 16);
    EXPECT_EQ(d.raw.gfx, kept);
    EXPECT_EQ(d.layout.tile_count, 4u);
    // Without -d every frame keeps its tiles.
    EXPECT_EQ(encode_sprites(
                  {{spread_frame_groups(groups, frames.tiles_per_frame(), tiles.size()), palettes},
                   tiles},
                  frames, 16, false, {})
                  .raw.gfx.size(),
              12u * 32);
}

} // namespace
} // namespace vardel
