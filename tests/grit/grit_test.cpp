// vardel grit: grit's options looked up as grit looks them up, its option files, the refusals,
// and the files written byte for byte as grit 0.9.2 writes them for the same picture.
#include "grit/grit_steps.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vardel {
namespace {

namespace fs = std::filesystem;

grit_args args_of(std::vector<std::string> tokens) { return {std::move(tokens)}; }

TEST(grit_args, finds_each_option_as_grit_looks_it_up) {
    const struct {
        std::vector<std::string> tokens;
        const char* key;
        bool found;
        std::optional<std::string> text;
        std::optional<std::uint32_t> number;
    } cases[] = {
        {{"a.png", "-gB4"}, "-gB", true, "4", 4},
        {{"a.png", "-gB", "8"}, "-gB", true, "8", 8},         // the value apart
        {{"a.png", "-gB4", "-gB8"}, "-gB", true, "4", 4},     // the first one wins
        {{"a.png", "-mRtf"}, "-m", true, "Rtf", 0},           // a key begins longer options
        {{"a.png", "-pn", "010"}, "-pn", true, "010", 8},     // strtoul: a leading 0 is octal
        {{"a.png", "-ma", "0x80"}, "-ma", true, "0x80", 128}, // and 0x hexadecimal
        {{"a.png", "-Mw", "2.0"}, "-Mw", true, "2.0", 2},     // butano's floats
        {{"a.png", "-ps", "x"}, "-ps", true, "x", 0},         // no digits: 0
        {{"a.png", "-pT"}, "-pT", true, std::nullopt, std::nullopt},  // the last, alone
        {{"a.png", "-gt"}, "-gT", false, std::nullopt, std::nullopt}, // keys keep their case
        {{"-gS", "a.png"}, "-gS", true, "a.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tokens) + " " + c.key);
        const grit_args a = args_of(c.tokens);
        EXPECT_EQ(has_option(a, c.key), c.found);
        EXPECT_EQ(option_text(a, c.key), c.text);
        EXPECT_EQ(option_number(a, c.key), c.number);
    }
}

TEST(grit_args, reads_the_option_file_as_grit_does) {
    // Tokens before the first option are more sources; '#' begins a comment; the file's
    // options come after the command line's, which win.
    const grit_file_tokens file =
        split_grit_file("# for the demo\nb.png c.png\t-gt -gB4 # tiles\r\n-pn 16 -mR4\n\n-gB8");
    EXPECT_EQ(file.sources, (std::vector<std::string>{"b.png", "c.png"}));
    EXPECT_EQ(file.options, (std::vector<std::string>{"-gt", "-gB4", "-pn", "16", "-mR4", "-gB8"}));
    const std::vector<std::string_view> line = {"a.png", "-fts", "-gB8", "-oa"};
    const grit_args a = gather_grit_args(line, file);
    EXPECT_EQ(list_grit_sources(a), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(option_number(a, "-gB"), 8u);
    EXPECT_EQ(option_number(a, "-pn"), 16u);
    // The file beside the first argument, its extension replaced; -ff names another.
    const std::vector<std::string_view> with_folder = {"gfx/brin.png", "-fts"};
    EXPECT_EQ(grit_file_for(with_folder), "gfx/brin.grit");
    const std::vector<std::string_view> no_extension = {"dir.v2/brin", "-fts"};
    EXPECT_EQ(grit_file_for(no_extension), "dir.v2/brin.grit");
    const std::vector<std::string_view> named = {"brin.png", "-ff", "all.grit"};
    EXPECT_EQ(grit_file_for(named), "all.grit");
}

TEST(grit_settings, reads_the_values_as_grit_does) {
    const auto parse = [](std::vector<std::string> tokens) {
        tokens.insert(tokens.begin(), "a.png");
        const parsed_settings p = parse_grit_settings(args_of(tokens));
        EXPECT_EQ(p.message, "");
        return p.settings;
    };
    grit_settings s = parse({});
    EXPECT_TRUE(s.gfx && s.pal && !s.map && !s.bitmap);
    EXPECT_TRUE(s.reduce_tiles && s.reduce_flips && !s.reduce_banks); // t,f by default
    EXPECT_EQ(s.file_type, grit_file_type::assembly);
    s = parse({"-mR4"});
    EXPECT_TRUE(s.map && s.reduce_flips && s.reduce_banks);
    s = parse({"-mRtp", "-mLs"});
    EXPECT_TRUE(s.map && !s.reduce_flips && s.reduce_banks);
    EXPECT_EQ(s.layout, grit_map_layout::screenblocks);
    s = parse({"-mR!", "-m!"});
    EXPECT_FALSE(s.map);
    // -mp forces a bank into -ma's base and turns bank reduction off.
    s = parse({"-mR4", "-ma", "0x1080", "-mp", "3"});
    EXPECT_EQ(s.map_base, 0x3080u);
    EXPECT_FALSE(s.reduce_banks);
    // -Z sets every array's compression, -gz, -mz, -pz each their own; a bare -gz followed by
    // another option keeps -Z's.
    s = parse({"-m", "-Zl", "-gz", "-mz!", "-pzr"});
    EXPECT_EQ(s.gfx_compression, grit_compression::lz77);
    EXPECT_EQ(s.map_compression, grit_compression::none);
    EXPECT_EQ(s.pal_compression, grit_compression::rle);
    // Up to 4 digits a 15-bit color, more RRGGBB; -gT alone magenta.
    EXPECT_EQ(parse({"-gT7C00"}).transparent, 0x0000FFu);
    EXPECT_EQ(parse({"-gT6BADBD"}).transparent, 0x6BADBDu);
    EXPECT_EQ(parse({"-gT", "-gt"}).transparent, 0xFF00FFu);
    // -pn wins over -pe; -aw over -ar.
    s = parse({"-ps16", "-pn", "32", "-pe", "20", "-al8", "-aw", "16", "-ar", "100"});
    EXPECT_EQ(s.pal_start, 16);
    EXPECT_EQ(s.pal_end, 48);
    EXPECT_EQ(s.area_right, 24);
    // The output's extension gives the type unless -ft does.
    EXPECT_EQ(parse({"-oout.c"}).file_type, grit_file_type::c);
    EXPECT_EQ(parse({"-oout.c", "-fts"}).file_type, grit_file_type::assembly);
    EXPECT_EQ(parse({"-ftb"}).file_type, grit_file_type::binary);
    EXPECT_EQ(parse({"-gu8", "-mu32", "-pu16"}).gfx_element, 1);
    EXPECT_EQ(parse({"-gu8", "-mu32", "-pu16"}).map_element, 4);
}

// A 24x16 picture of 8 bits in six tiles: a tile of bank 2, mirrored left-right, top-bottom and
// both, the same slots in bank 5, and a blank tile; its color table of 256 distinct colors.
std::vector<std::uint8_t> six_tiles_bmp() {
    const auto pattern = [](int x, int y) {
        return x + y == 0 ? 0 : (x * 3 + y * 5 + x * y) % 15 + 1;
    };
    std::vector<std::uint8_t> indices(24 * 16, 0);
    const auto put = [&](int tx, int ty, int bank, bool h, bool v) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int slot = pattern(h ? 7 - x : x, v ? 7 - y : y);
                indices[static_cast<std::size_t>((ty * 8 + y) * 24 + tx * 8 + x)] =
                    static_cast<std::uint8_t>(slot == 0 ? 0 : bank * 16 + slot);
            }
    };
    put(0, 0, 2, false, false);
    put(1, 0, 2, true, false);
    put(2, 0, 2, false, true);
    put(0, 1, 2, true, true);
    put(1, 1, 5, false, false);
    std::vector<test::rgb8> table;
    for (int i = 0; i < 256; ++i)
        table.push_back({static_cast<std::uint8_t>(i * 11 + 7),
                         static_cast<std::uint8_t>(255 - i * 5),
                         static_cast<std::uint8_t>(i * 37)});
    return test::encode_bmp8(24, 16, indices, table);
}

// a4.h
const std::string a4_header = R"grit(
//{{BLOCK(a4)

//======================================================================
//
//	a4, 24x16@4, 
//	+ palette 16 entries, not compressed
//	+ 2 tiles (t|f|p reduced) not compressed
//	+ regular map (flat), not compressed, 3x2 
//	Total size: 32 + 64 + 12 = 108
//
//	Exported by vardel 1.2, taking grit's command line
//
//======================================================================

#ifndef GRIT_A4_H
#define GRIT_A4_H

#define a4TilesLen 64
extern const unsigned int a4Tiles[16];

#define a4MapLen 12
extern const unsigned short a4Map[6];

#define a4PalLen 32
extern const unsigned short a4Pal[16];

#endif // GRIT_A4_H

//}}BLOCK(a4)
)grit";

// a4.s
const std::string a4_assembly = R"grit(
@{{BLOCK(a4)

@=======================================================================
@
@	a4, 24x16@4, 
@	+ palette 16 entries, not compressed
@	+ 2 tiles (t|f|p reduced) not compressed
@	+ regular map (flat), not compressed, 3x2 
@	Total size: 32 + 64 + 12 = 108
@
@	Exported by vardel 1.2, taking grit's command line
@
@=======================================================================

	.section .rodata
	.align	2
	.global a4Tiles		@ 64 unsigned chars
	.hidden a4Tiles
a4Tiles:
	.word 0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000
	.word 0x741DA740,0x4FB73EA6,0x1B61B61B,0xD71A4D71,0xA3B4C5D6,0x7E6D5C4B,0x4A17D4A1,0x16B16B16

	.section .rodata
	.align	2
	.global a4Map		@ 12 unsigned chars
	.hidden a4Map
a4Map:
	.hword 0x2001,0x2401,0x2801,0x2C01,0x5001,0x0000

	.section .rodata
	.align	2
	.global a4Pal		@ 32 unsigned chars
	.hidden a4Pal
a4Pal:
	.hword 0x03E0,0x0BE4,0x0FC9,0x17CD,0x1BB2,0x1F97,0x279B,0x2B60
	.hword 0x2F45,0x3749,0x3B2E,0x4332,0x4717,0x4AFC,0x52E0,0x56C5

@}}BLOCK(a4)
)grit";

// a4.c
const std::string a4_c = R"grit(
//{{BLOCK(a4)

//======================================================================
//
//	a4, 24x16@4, 
//	+ palette 16 entries, not compressed
//	+ 2 tiles (t|f|p reduced) not compressed
//	+ regular map (flat), not compressed, 3x2 
//	Total size: 32 + 64 + 12 = 108
//
//	Exported by vardel 1.2, taking grit's command line
//
//======================================================================

const unsigned int a4Tiles[16] __attribute__((aligned(4))) __attribute__((visibility("hidden")))=
{
	0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,0x00000000,
	0x741DA740,0x4FB73EA6,0x1B61B61B,0xD71A4D71,0xA3B4C5D6,0x7E6D5C4B,0x4A17D4A1,0x16B16B16,
};

const unsigned short a4Map[6] __attribute__((aligned(4))) __attribute__((visibility("hidden")))=
{
	0x2001,0x2401,0x2801,0x2C01,0x5001,0x0000,
};

const unsigned short a4Pal[16] __attribute__((aligned(4))) __attribute__((visibility("hidden")))=
{
	0x03E0,0x0BE4,0x0FC9,0x17CD,0x1BB2,0x1F97,0x279B,0x2B60,
	0x2F45,0x3749,0x3B2E,0x4332,0x4717,0x4AFC,0x52E0,0x56C5,
};

//}}BLOCK(a4)
)grit";

// d8.s
const std::string d8_assembly = R"grit(
@{{BLOCK(d8)

@=======================================================================
@
@	d8, 13x3@8, 
@	+ palette 4 entries, not compressed
@	+ bitmap not compressed
@	Total size: 8 + 48 = 56
@
@	Exported by vardel 1.2, taking grit's command line
@
@=======================================================================

	.section .rodata
	.align	2
	.global d8Bitmap		@ 48 unsigned chars
	.hidden d8Bitmap
d8Bitmap:
	.word 0x24212D2A,0x21242727,0x24272A2D,0x00000000,0x2F2B2723,0x2B2F2424,0x2A2E2327,0x00000026
	.word 0x2B26212B,0x262B2121,0x21262B21,0x0000002B

	.section .rodata
	.align	2
	.global d8Pal		@ 8 unsigned chars
	.hidden d8Pal
d8Pal:
	.hword 0x03E0,0x0BE4,0x0FC9,0x17CD

@}}BLOCK(d8)
)grit";

// Runs vardel grit in-process in `dir` (grit writes beside the current folder by default).
test::run_outcome run_grit_in(const test::temp_dir& dir, std::vector<std::string> args) {
    const fs::path here = fs::current_path();
    fs::current_path(dir.path);
    args.insert(args.begin(), "grit");
    test::run_outcome r = test::run_in_process(args);
    fs::current_path(here);
    return r;
}

std::string read_text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

TEST(vardel_grit, writes_grit_s_files_byte_for_byte) {
    // The texts grit 0.9.2 writes for six_tiles_bmp, but for its three exporter lines (time
    // stamp, name, address), for which vardel writes one of its own.
    test::temp_dir dir;
    test::write_file(dir / "pic.bmp", six_tiles_bmp());
    ASSERT_EQ(run_grit_in(dir, {"pic.bmp", "-gt", "-gB4", "-mR4", "-mLf", "-pn16", "-fts", "-oa4"})
                  .status,
              0);
    EXPECT_EQ(read_text(dir / "a4.h"), a4_header);
    EXPECT_EQ(read_text(dir / "a4.s"), a4_assembly);
    ASSERT_EQ(run_grit_in(dir, {"pic.bmp", "-gt", "-gB4", "-mR4", "-mLf", "-pn16", "-ftc", "-oa4"})
                  .status,
              0);
    EXPECT_EQ(read_text(dir / "a4.c"), a4_c);
    // A bitmap of an odd area: rows padded to words.
    ASSERT_EQ(run_grit_in(
                  dir, {"pic.bmp", "-gb", "-gB8", "-al3", "-aw13", "-ah3", "-pn4", "-fts", "-od8"})
                  .status,
              0);
    EXPECT_EQ(read_text(dir / "d8.s"), d8_assembly);
}

// The map of six_tiles_bmp as -ftb writes it, and the tile count, for some options.
std::vector<std::uint16_t> map_of(const std::vector<std::string>& options, std::size_t& tiles,
                                  int bytes_per_tile) {
    test::temp_dir dir;
    test::write_file(dir / "pic.bmp", six_tiles_bmp());
    std::vector<std::string> args = {"pic.bmp", "-ftb", "-om"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(run_grit_in(dir, args).status, 0);
    tiles = test::read_file(dir / "m.img.bin").size() / static_cast<std::size_t>(bytes_per_tile);
    const std::vector<std::uint8_t> map = test::read_file(dir / "m.map.bin");
    std::vector<std::uint16_t> entries;
    const bool affine = std::find(options.begin(), options.end(), "-mLa") != options.end();
    for (std::size_t i = 0; i < map.size(); i += affine ? 1 : 2)
        entries.push_back(affine ? map[i] : static_cast<std::uint16_t>(test::le16(map, i)));
    return entries;
}

TEST(vardel_grit, reduces_tiles_and_numbers_them_as_grit_does) {
    // The blank tile 0 always; tiles by first appearance; mirrors tried left-right, both, then
    // top-bottom; with p the slots alone compared and the bank in the entry; -ma added to every
    // entry, -mp's bank forced; an affine map one byte a tile and no mirrors.
    const struct {
        std::vector<std::string> options;
        int bytes_per_tile;
        std::size_t tiles;
        std::vector<std::uint16_t> map;
    } cases[] = {
        {{"-gB4", "-mR4"}, 32, 2, {0x2001, 0x2401, 0x2801, 0x2C01, 0x5001, 0x0000}},
        {{"-gB4", "-mRtf"}, 32, 3, {0x2001, 0x2401, 0x2801, 0x2C01, 0x5002, 0x0000}},
        {{"-gB4", "-mRt"}, 32, 6, {0x2001, 0x2002, 0x2003, 0x2004, 0x5005, 0x0000}},
        {{"-gB4", "-mR!"}, 32, 7, {0x2001, 0x2002, 0x2003, 0x2004, 0x5005, 0x0006}},
        {{"-gB4", "-mR4", "-ma", "100"}, 32, 2, {0x2065, 0x2465, 0x2865, 0x2C65, 0x5065, 0x0064}},
        {{"-gB4", "-mR4", "-mp", "7"}, 32, 3, {0x7001, 0x7401, 0x7801, 0x7C01, 0x7002, 0x7000}},
        {{"-gB8", "-mR4"}, 64, 3, {0x0001, 0x0401, 0x0801, 0x0C01, 0x0002, 0x0000}},
        {{"-gB8", "-mRa", "-mLa"}, 64, 6, {1, 2, 3, 4, 5, 0}},
        // An area from 8 pixels left of the picture: the pixels outside it are 0.
        {{"-gB4", "-mR4", "-al-8", "-aw24"},
         32,
         2,
         {0x0000, 0x2001, 0x2401, 0x0000, 0x2C01, 0x5001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::size_t tiles = 0;
        EXPECT_EQ(map_of(c.options, tiles, c.bytes_per_tile), c.map);
        EXPECT_EQ(tiles, c.tiles);
    }
}

// An 8x8 picture of 8 bits whose pixels lie in banks 1 and 3 as `left` and `right` give them,
// bank 3's slot 5 of the color of bank 1's slot 2 where `duplicate`.
std::vector<std::uint8_t> mixed_tile_bmp(bool duplicate) {
    std::vector<std::uint8_t> indices(64);
    for (int i = 0; i < 64; ++i)
        indices[static_cast<std::size_t>(i)] = i % 8 < 2 ? 0x12 : 0x35 + (i % 8 == 7);
    std::vector<test::rgb8> table(256);
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                              static_cast<std::uint8_t>(i),
                                              static_cast<std::uint8_t>(255 - i)};
    if (duplicate) table[0x35] = table[0x12];
    return test::encode_bmp8(8, 8, indices, table);
}

TEST(vardel_grit, gives_a_tile_that_mixes_banks_one_bank) {
    for (const bool duplicate : {true, false}) {
        SCOPED_TRACE(duplicate ? "bank 3 has bank 1's color" : "bank 3 has not");
        test::temp_dir dir;
        test::write_file(dir / "mix.bmp", mixed_tile_bmp(duplicate));
        const test::run_outcome r =
            run_grit_in(dir, {"mix.bmp", "-gt", "-gB4", "-mR4", "-ftb", "-om"});
        ASSERT_EQ(r.status, 0);
        // 48 pixels in bank 3, 16 in bank 1: bank 3, where the 16 take the slot of their color,
        // or the nearest.
        EXPECT_EQ(r.output, duplicate ? "\nmix.bmp: 1 tiles mix palette banks: given one bank "
                                        "each, 0 pixels shown with the nearest color there"
                                      : "\nmix.bmp: 1 tiles mix palette banks: given one bank "
                                        "each, 16 pixels shown with the nearest color there");
        const std::vector<std::uint8_t> tiles = test::read_file(dir / "m.img.bin");
        const std::vector<std::uint8_t> map = test::read_file(dir / "m.map.bin");
        ASSERT_EQ(tiles.size(), 64u);
        EXPECT_EQ(test::le16(map, 0), 0x3001u);
        const std::uint8_t first_pair = tiles[32]; // pixels 0 and 1, the ones of bank 1
        EXPECT_EQ(first_pair, duplicate ? 0x55 : 0x11) << "slot 5, or the nearest: slot 1";
    }
}

TEST(vardel_grit, appends_a_block_or_replaces_the_one_of_its_symbol) {
    test::temp_dir dir;
    test::write_file(dir / "pic.bmp", six_tiles_bmp());
    test::write_file(dir / "all.s", {'@', ' ', 'm', 'i', 'n', 'e'}); // no newline at its end
    for (const char* symbol : {"first", "second", "first"})
        ASSERT_EQ(run_grit_in(dir, {"pic.bmp", "-gB4", "-p!", "-fa", "-fh!", "-oall.s",
                                    std::string("-s") + symbol})
                      .status,
                  0);
    const std::string text = read_text(dir / "all.s");
    EXPECT_TRUE(text.starts_with("@ mine\n\n@{{BLOCK(first)\n")) << text.substr(0, 40);
    const std::size_t first = text.find("@{{BLOCK(first)"), second = text.find("@{{BLOCK(second)");
    EXPECT_LT(first, second);
    EXPECT_EQ(text.find("@{{BLOCK(first)", first + 1), std::string::npos) << "replaced, not added";
    EXPECT_TRUE(text.ends_with("@}}BLOCK(second)\n"));
    EXPECT_FALSE(fs::exists(dir / "all.h"));
}

TEST(vardel_grit, writes_binary_files_with_grit_s_names) {
    test::temp_dir dir;
    test::write_file(dir / "pic.bmp", six_tiles_bmp());
    fs::create_directory(dir.path / "out");
    ASSERT_EQ(run_grit_in(dir, {"pic.bmp", "-gB4", "-mR4", "-Mw3", "-ftb", "-oout/x.c"}).status, 0);
    for (const char* name : {"x.h", "x.img.bin", "x.map.bin", "x.meta.bin", "x.pal.bin"})
        EXPECT_TRUE(fs::exists(dir.path / "out" / name)) << name;
    // Meta tiles of 3x1 (grit's bytes): the blank one and two others, each three entries in the
    // meta tiles' map (x.map.bin); the meta map numbers them.
    const std::vector<std::uint8_t> entries = test::read_file(dir / "out/x.map.bin");
    const std::vector<std::uint8_t> metas = test::read_file(dir / "out/x.meta.bin");
    ASSERT_EQ(entries.size(), 18u);
    ASSERT_EQ(metas.size(), 4u);
    const std::uint32_t expected[] = {0, 0, 0, 0x2001, 0x2401, 0x2801, 0x2C01, 0x5001, 0};
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(test::le16(entries, 2 * i), expected[i]) << i;
    EXPECT_EQ(test::le16(metas, 0), 1u);
    EXPECT_EQ(test::le16(metas, 2), 2u);
}

// A 32x8 true-color picture of four tiles: 10 colors each, none shared between the first two,
// the last two a copy of the first; a pixel of (255, 0, 255) in the top-left corner.
test::picture four_color_tiles() {
    return test::make_picture(32, 8, [](int x, int y) {
        if (x == 0 && y == 0) return test::rgb8{255, 0, 255};
        const int tile = x / 8 % 2, level = (x % 8 + y) % 10;
        return test::rgb8{static_cast<std::uint8_t>(level * 24),
                          static_cast<std::uint8_t>(tile * 128),
                          static_cast<std::uint8_t>(200 - level * 16)};
    });
}

TEST(vardel_grit, reduces_true_color_into_the_fewest_banks_that_show_it_exactly) {
    // 20 colors in two tiles: two banks of 15, every pixel shown exactly.
    test::temp_dir dir;
    const test::picture picture = four_color_tiles();
    test::write_file(dir / "tc.bmp", test::encode_bmp24(picture));
    ASSERT_EQ(run_grit_in(dir, {"tc.bmp", "-gt", "-gB4", "-mR4", "-ftb", "-otc"}).status, 0);
    const std::vector<std::uint8_t> tiles = test::read_file(dir / "tc.img.bin");
    const std::vector<std::uint8_t> map = test::read_file(dir / "tc.map.bin");
    const std::vector<std::uint8_t> pal = test::read_file(dir / "tc.pal.bin");
    EXPECT_EQ(pal.size(), 512u);
    // The blank one and two: the copies repeat the first two, the first's copy (without the
    // corner pixel) as the second tile's slots in the other bank.
    EXPECT_EQ(tiles.size(), 32u * 3);
    int banks = 0;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 8; ++y) {
            const std::uint32_t entry = test::le16(map, static_cast<std::size_t>(x / 8) * 2);
            const std::size_t tile = entry & 0x3FF;
            const int px = (entry & 0x400) ? 7 - x % 8 : x % 8, py = (entry & 0x800) ? 7 - y : y;
            const std::uint8_t byte = tiles[tile * 32 + static_cast<std::size_t>(py * 4 + px / 2)];
            const int slot = px % 2 == 0 ? byte & 15 : byte >> 4;
            const int bank = static_cast<int>(entry >> 12);
            banks = std::max(banks, bank + 1);
            ASSERT_NE(slot, 0) << "no pixel is transparent";
            const test::rgb8 c = picture.at(x, y);
            const std::uint32_t expected = (c.red >> 3) | (c.green >> 3) << 5 | (c.blue >> 3) << 10;
            EXPECT_EQ(test::le16(pal, static_cast<std::size_t>(bank * 16 + slot) * 2), expected)
                << x << "," << y;
        }
    EXPECT_EQ(banks, 2);
    // Slot 0, the color behind, is the top-left pixel's when nothing is transparent; with -gT
    // that color's pixels are transparent and slot 0 holds it.
    EXPECT_EQ(test::le16(pal, 0), 0x7C1Fu);
    ASSERT_EQ(
        run_grit_in(dir, {"tc.bmp", "-gt", "-gB4", "-mR4", "-gTFF00FF", "-ftb", "-ok"}).status, 0);
    EXPECT_EQ(test::read_file(dir / "k.img.bin")[32] & 15, 0) << "the magenta pixel clear";
    EXPECT_EQ(test::le16(test::read_file(dir / "k.pal.bin"), 0), 0x7C1Fu);
}

TEST(vardel_grit, refuses_what_it_does_not_take_and_writes_nothing) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, ""}, // placeholder, replaced below: no source
        {{"pic.bmp", "-gx"},
         "\nNot an option of grit's that vardel takes: -gx (see vardel grit --help)"},
        {{"pic.bmp", "-fr"},
         "\nNot an option of grit's that vardel takes: -fr (see vardel grit --help)"},
        {{"pic.bmp", "-tw", "16"},
         "\nNot an option of grit's that vardel takes: -tw (see vardel grit --help)"},
        {{"pic.bmp", "-gt", "extra"},
         "\nNot an option of grit's that vardel takes, nor the value of one: \"extra\""},
        {{"pic.bmp", "-gB3"}, "\nBad value for -gB: \"3\" (1, 2, 4, 8 or 16 bits per pixel)"},
        {{"pic.bmp", "-mLx"}, "\nBad value for -mL: \"x\" (f flat, s screen blocks or a affine)"},
        {{"pic.bmp", "-mRq"}, "\nBad value for -mR: \"q\" (t, f and p combined, 4, 8, a or !)"},
        {{"pic.bmp", "-gzq"},
         "\nBad value for -gz: \"q\" (l LZ77, r RLE, h Huffman, ! none, 0 a header alone)"},
        {{"pic.bmp", "-ftg"}, "\nBad value for -ft: \"g\" (c, s, b or !)"},
        {{"pic.bmp", "-gT", "12345678"},
         "\nBad value for -gT: \"12345678\" (RRGGBB, or a 15-bit color of up to 4 digits)"},
        {{"pic.bmp", "-gt", "-gb"}, "\nIllegal option: -gt and -gb"},
        {{"pic.bmp", "-tc", "-mR4"},
         "\n-tc lays out a picture's tiles column by column: not with a map or meta tiles (-Mw, "
         "-Mh)"},
        {{"pic.bmp", "-gt", "-gT!"},
         "\n-gT! sets bit 15 of a 16-bit bitmap's pixels: give -gb -gB16"},
        {{"pic.bmp", "pic.bmp", "-oout.s"}, "\nIllegal option: multifile run with -o but no -fa"},
        {{"pic.bmp", "pic.bmp", "-sx"}, "\nIllegal option: multifile run with -s"},
        {{"pic.bmp", "-gS", "-p!"},
         "\n-gS shares one tile set between the maps of the sources: give a map (-m)"},
        {{"pic.bmp", "-gt", "-gB16"},
         "\n-gB16 writes 16-bit bitmaps: give -gb, or -gB4 or -gB8 for tiles"},
        {{"pic.bmp", "-gB4", "-mR!", "-mLs", "-al", "0", "-aw", "512"},
         "\nToo many tiles for a GBA map: 2049 with the blank one, at most 1024"},
        {{"none.bmp"}, "\nFile not found\nnone.bmp can't be read."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        std::string message = c.message;
        if (args.empty()) {
            args = {"-gt"};
            message = "\nNo source files.";
        }
        SCOPED_TRACE(testing::PrintToString(args));
        test::temp_dir dir;
        test::write_file(dir / "pic.bmp", six_tiles_bmp());
        const test::run_outcome r = run_grit_in(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, message);
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(dir.path))
            files += entry.path().filename() != "pic.bmp";
        EXPECT_EQ(files, 0u) << "nothing written";
    }
}

} // namespace
} // namespace vardel
