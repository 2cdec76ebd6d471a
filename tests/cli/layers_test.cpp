// Layers that share one GBA, from the command line to what the GBA shows: transparent pixels,
// palette banks and tile numbers, and several layers composed.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace vardel {
namespace {

namespace fs = std::filesystem;
using test::run_outcome;

run_outcome run(const std::vector<std::string>& args) { return test::run_in_process(args); }

const fs::path images = VARDEL_IMAGES_DIR;

// A picture with alpha: 8-bit levels and an alpha byte per pixel.
struct layer_picture {
    test::picture picture;
    std::vector<std::uint8_t> alpha;

    bool clear(int x, int y) const {
        return alpha[static_cast<std::size_t>(y * picture.width + x)] < 128;
    }
};

// `p` opaque within a disc around its middle and transparent around it, as a foreground.
layer_picture disc_of(const test::picture& p) {
    layer_picture l{p, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int dx = 2 * x - p.width, dy = 2 * y - p.height;
            l.alpha.push_back(dx * dx + dy * dy < p.height * p.height * 4 / 9 ? 255 : 0);
        }
    return l;
}

// The top-left 48x32 of a picture (the example screen unless named): a clear half below its
// diagonal and a clear left tile column, so that four tiles show nothing at all.
layer_picture small_layer(const char* file = "screen24.bmp") {
    const test::picture whole = test::middle_of_picture(images / file, 240, 160);
    layer_picture l{test::make_picture(48, 32, [&](int x, int y) { return whole.at(x, y); }), {}};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) l.alpha.push_back(x < 8 || 3 * y > 2 * x + 20 ? 0 : 255);
    return l;
}

// The squared 5-bit difference of a preview against the picture, over its opaque pixels.
std::uint64_t shown_error(const test::decoded_output& shown, const layer_picture& l) {
    std::uint64_t error = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            if (l.clear(x, y)) continue;
            const std::uint32_t c = shown.colors[static_cast<std::size_t>(y * shown.width + x)];
            const test::rgb8 p = l.picture.at(x, y);
            for (const auto& [level, shift] :
                 {std::pair{p.red, 0}, std::pair{p.green, 5}, std::pair{p.blue, 10}}) {
                const int d = (level >> 3) - static_cast<int>((c >> shift) & 31);
                error += static_cast<std::uint64_t>(d * d);
            }
        }
    return error;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every transparent pixel is slot 0 and no opaque pixel is, in every layout, output, dithering,
// tile budget and with --refine; the raw data shows what the preview shows, and the tiles that
// show nothing are one tile of zeros. Pixel art that fits the palettes is shown exactly.
TEST(layers, transparent_pixels_take_slot_0_and_no_opaque_one_does) {
    test::temp_dir dir;
    const layer_picture screen = small_layer(), art = small_layer("pixelart8.bmp");
    test::write_file(dir / "screen.bmp", test::encode_bmp32(screen.picture, screen.alpha));
    test::write_file(dir / "art.bmp", test::encode_bmp32(art.picture, art.alpha));
    // Sixteen slots polish the longest: their refinement is left to the refinement's tests.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"screen", "16", "0", "-b"},
        {"screen", "4", "16", "-b"},
        {"screen", "1", "256", "-b"},
        {"screen", "1", "256", "--refine"},
        {"screen", "2", "100", "-b"},
        {"screen", "2", "100", "--refine"},
        {"screen", "5", "3", "-b"},
        {"screen", "5", "3", "--refine"},
        {"screen", "16", "0", "--dither=ordered"},
        {"screen", "4", "16", "--dither=none"},
        {"screen", "4", "0", "--max-tiles=16"},
        {"art", "16", "0", "--refine"}, // exact
    };
    for (const auto& [picture, pal_cnt, pal_size, option] : cases) {
        SCOPED_TRACE(std::string(picture) + " " + pal_cnt + " " + pal_size + " " + option);
        const layer_picture& l = std::string(picture) == "art" ? art : screen;
        const std::vector<std::string> args = {option, pal_cnt, pal_size,
                                               dir / (picture + std::string(".bmp")), dir / "out"};
        ASSERT_EQ(run(args).status, 0);
        ASSERT_EQ(run(with(args, {"-r"})).status, 0);
        const int pal_slots = slots_for_pal_size(std::stoi(pal_size));
        const test::decoded_output preview =
            test::decode_output_bmp(test::read_file(dir / "out.bmp"), pal_slots);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(preview.slots[static_cast<std::size_t>(y * 48 + x)] == 0, l.clear(x, y))
                    << x << "," << y;
        if (&l == &art) {
            EXPECT_EQ(shown_error(preview, l), 0u);
        }
        const test::decoded_output raw = test::decode_output_raw(
            test::read_file(dir / "out.gfx"), test::read_file(dir / "out.map"),
            test::read_file(dir / "out.pal"), 6, 4, pal_slots);
        EXPECT_EQ(raw.slots, preview.slots);
        if (pal_slots <= 16) { // the 8-bit layout's map names no palette
            EXPECT_EQ(raw.colors, preview.colors);
        }
        ASSERT_EQ(run(with(args, {"-d"})).status, 0);
        const std::vector<std::uint8_t> gfx = test::read_file(dir / "out.gfx");
        const std::size_t tile_bytes = pal_slots <= 16 ? 32 : 64;
        int zero_tiles = 0;
        for (std::size_t at = 0; at < gfx.size(); at += tile_bytes)
            zero_tiles += std::all_of(gfx.begin() + static_cast<std::ptrdiff_t>(at),
                                      gfx.begin() + static_cast<std::ptrdiff_t>(at + tile_bytes),
                                      [](std::uint8_t b) { return b == 0; });
        EXPECT_EQ(zero_tiles, 1);
    }
}

// A color key makes the layer that alpha makes: the colors under transparent pixels count for
// nothing, and any input may carry the key.
TEST(layers, a_color_key_makes_the_same_layer_as_alpha) {
    test::temp_dir dir;
    const layer_picture l = small_layer();
    test::write_file(dir / "alpha.bmp", test::encode_bmp32(l.picture, l.alpha));
    const test::picture keyed = test::make_picture(48, 32, [&](int x, int y) {
        return l.clear(x, y) ? test::rgb8{255, 0, 255} : l.picture.at(x, y);
    });
    test::write_file(dir / "keyed.bmp", test::encode_bmp24(keyed));
    ASSERT_EQ(run({"-r", "4", "8", dir / "alpha.bmp", dir / "a"}).status, 0);
    for (const char* key : {"--transparent=FF00FF", "--transparent=#ff00ff"}) {
        ASSERT_EQ(run({"-r", key, "4", "8", dir / "keyed.bmp", dir / "k"}).status, 0) << key;
        for (const char* ext : {".gfx", ".map", ".pal"})
            EXPECT_EQ(test::read_file(dir / "k" += ext), test::read_file(dir / "a" += ext))
                << key << ext;
    }
    // The key alone, in a picture without that color, still keeps slot 0 of every palette.
    ASSERT_EQ(run({"--transparent", "010203", "4", "8", images / "screen24.bmp", dir / "s"}).status,
              0);
    for (const int slot : test::decode_output_bmp(test::read_file(dir / "s.bmp"), 8).slots)
        ASSERT_NE(slot, 0);
}

// A tile budget below what the transparent pixels' places allow merges tiles whose transparent
// pixels differ: no more tiles than the budget, and a pixel shown transparent only where the
// picture is.
TEST(layers, a_tight_tile_budget_keeps_pixels_transparent_only_where_the_picture_is) {
    test::temp_dir dir;
    const layer_picture l = small_layer();
    test::write_file(dir / "layer.bmp", test::encode_bmp32(l.picture, l.alpha));
    for (const int budget : {8, 3, 1}) {
        SCOPED_TRACE(budget);
        const std::string max_tiles = "--max-tiles=" + std::to_string(budget);
        ASSERT_EQ(run({"-d", max_tiles, "4", "0", dir / "layer.bmp", dir / "out"}).status, 0);
        EXPECT_LE(fs::file_size(dir / "out.gfx"), 32u * static_cast<unsigned>(budget));
        ASSERT_EQ(run({max_tiles, "4", "0", dir / "layer.bmp", dir / "out"}).status, 0);
        const test::decoded_output preview =
            test::decode_output_bmp(test::read_file(dir / "out.bmp"), 16);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                if (preview.slots[static_cast<std::size_t>(y * 48 + x)] == 0) {
                    ASSERT_TRUE(l.clear(x, y)) << x << "," << y;
                }
            }
    }
}

// The opaque pixels of a foreground show at least as well as those of the same picture with its
// transparent areas filled with a flat color and converted without transparency.
TEST(layers, opaque_pixels_show_no_worse_than_with_a_flat_fill) {
    test::temp_dir dir;
    const layer_picture l = disc_of(test::middle_of_picture(images / "screen24.bmp", 240, 160));
    test::write_file(dir / "disc.bmp", test::encode_bmp32(l.picture, l.alpha));
    for (const auto& [pal_cnt, pal_size] : {std::pair{"16", "0"}, std::pair{"4", "16"}}) {
        const int pal_slots = slots_for_pal_size(std::stoi(pal_size));
        ASSERT_EQ(run({pal_cnt, pal_size, dir / "disc.bmp", dir / "shown"}).status, 0);
        const std::uint64_t clear =
            shown_error(test::decode_output_bmp(test::read_file(dir / "shown.bmp"), pal_slots), l);
        for (const test::rgb8 fill : {test::rgb8{0, 0, 0}, test::rgb8{255, 0, 255}}) {
            test::write_file(dir / "flat.bmp",
                             test::encode_bmp24(test::make_picture(240, 160, [&](int x, int y) {
                                 return l.clear(x, y) ? fill : l.picture.at(x, y);
                             })));
            ASSERT_EQ(run({pal_cnt, pal_size, dir / "flat.bmp", dir / "flat_shown"}).status, 0);
            EXPECT_LE(clear, shown_error(test::decode_output_bmp(
                                             test::read_file(dir / "flat_shown.bmp"), pal_slots),
                                         l))
                << pal_cnt << " " << pal_size << " fill " << int(fill.blue);
        }
    }
}

// A background on banks 0-11 from tile 0 and a foreground on banks 12-15 from the tile after the
// background's, loaded into one GBA and drawn one over the other, show what their previews show
// laid one over the other.
TEST(layers, two_layers_show_on_the_gba_as_their_previews_laid_over_each_other) {
    test::temp_dir dir;
    const test::picture screen = test::middle_of_picture(images / "screen24.bmp", 240, 160);
    const layer_picture fg = disc_of(test::make_picture(
        240, 160, [&](int x, int y) { return screen.at(239 - x, y); })); // mirrored
    test::write_file(dir / "fg_in.bmp", test::encode_bmp32(fg.picture, fg.alpha));
    const std::string bg_in = images / "screen24.bmp";
    // Each layer's tiles once, so that both fit the 1024 tiles a map addresses.
    ASSERT_EQ(run({"-d", "12", "0", bg_in, dir / "bg"}).status, 0);
    ASSERT_EQ(run({"12", "0", bg_in, dir / "bg"}).status, 0);
    const std::vector<std::uint8_t> bg_gfx = test::read_file(dir / "bg.gfx");
    const std::string first_tile = std::to_string(bg_gfx.size() / 32);
    const std::vector<std::string> fg_args = {
        "4", "0", "--first-palette=12", "--first-tile", first_tile, dir / "fg_in.bmp", dir / "fg"};
    ASSERT_EQ(run(with(fg_args, {"-d"})).status, 0);
    ASSERT_EQ(run(fg_args).status, 0);

    test::gba_memory memory;
    test::load_palettes(memory, test::read_file(dir / "bg.pal"), 0);
    test::load_tiles(memory, bg_gfx, 0);
    test::load_palettes(memory, test::read_file(dir / "fg.pal"), 12);
    test::load_tiles(memory, test::read_file(dir / "fg.gfx"), std::stoi(first_tile));
    std::vector<std::uint32_t> screen_shown(240 * 160, test::backdrop);
    test::draw_layer(screen_shown, memory, test::read_file(dir / "bg.map"), 30, 20);
    const std::vector<std::uint8_t> fg_map = test::read_file(dir / "fg.map");
    test::draw_layer(screen_shown, memory, fg_map, 30, 20);

    const test::decoded_output bg_preview =
        test::decode_output_bmp(test::read_file(dir / "bg.bmp"), 16);
    const test::decoded_output fg_preview =
        test::decode_output_bmp(test::read_file(dir / "fg.bmp"), 16);
    std::vector<std::uint32_t> previews = bg_preview.colors;
    for (std::size_t i = 0; i < previews.size(); ++i) {
        ASSERT_GE(fg_preview.groups[i], 12);
        if (fg_preview.slots[i] != 0) previews[i] = fg_preview.colors[i];
    }
    EXPECT_TRUE(screen_shown == previews);
    for (std::size_t t = 0; t < fg_map.size() / 2; ++t) {
        const std::uint32_t entry = test::le16(fg_map, 2 * t);
        ASSERT_GE(entry >> 12, 12u);
        ASSERT_GE(entry & 0x3FF, static_cast<std::uint32_t>(std::stoi(first_tile)));
    }
}

// --backdrop changes the first color of the palettes, palette 0's slot 0, which the GBA shows
// where no layer draws, and nothing else: the raw files and the sources, with -r and -d, on
// every map, in the layouts whose slot 0 no pixel uses.
TEST(layers, the_backdrop_is_palette_0_slot_0_and_nothing_else_changes) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"screen24.bmp", {"-r", "16", "0"}},
        {"screen24.bmp", {"-d", "--refine", "16", "0"}},
        {"pixelart8.bmp", {"-d", "--map=affine", "16", "0"}},
        {"screen24.bmp", {"-r", "--transparent=2C3B13", "4", "8"}},
        {"screen24.bmp", {"-d", "--format=c", "--map=screenblocks", "--compress=lz77", "16", "0"}},
    };
    for (const auto& [picture, options] : cases) {
        SCOPED_TRACE(options[1]);
        const std::string screen = (images / picture).string();
        // The same name in two folders, so that the sources name the same arrays.
        const test::temp_dir plain_dir, backdrop_dir;
        std::vector<std::string> plain = options, with_backdrop = options;
        plain.insert(plain.end(), {screen, plain_dir / "out"});
        with_backdrop.insert(with_backdrop.begin(), "--backdrop=#102030");
        with_backdrop.insert(with_backdrop.end(), {screen, backdrop_dir / "out"});
        ASSERT_EQ(run(plain).status, 0);
        const run_outcome r = run(with_backdrop);
        ASSERT_EQ(r.status, 0) << r.output;
        const bool sources = options[1] == "--format=c";
        for (const char* name : sources ? std::vector{"out.h"} : std::vector{"out.gfx", "out.map"})
            EXPECT_EQ(test::read_file(backdrop_dir / name), test::read_file(plain_dir / name))
                << name;
        if (sources) {
            // The first entry of the palette array, and no other byte.
            const std::vector<std::uint8_t> c = test::read_file(plain_dir / "out.c");
            std::string text(c.begin(), c.end());
            const std::size_t first = text.find("0x", text.find("Pal["));
            ASSERT_NE(first, std::string::npos);
            text.replace(first, 6, "0x1882");
            const std::vector<std::uint8_t> b = test::read_file(backdrop_dir / "out.c");
            EXPECT_EQ(std::string(b.begin(), b.end()), text);
            continue;
        }
        std::vector<std::uint8_t> pal = test::read_file(plain_dir / "out.pal");
        ASSERT_GE(pal.size(), 2u);
        // 10 20 30 at the GBA's 5 bits: red 2, green 4, blue 6.
        pal[0] = 0x82;
        pal[1] = 0x18;
        EXPECT_EQ(test::read_file(backdrop_dir / "out.pal"), pal);
    }
}

} // namespace
} // namespace vardel
