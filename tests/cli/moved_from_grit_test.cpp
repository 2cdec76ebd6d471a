// What moving a project from grit needed of the command line: each array compressed on its own
// (--compress=tiles:,map:,pal:), a part of the picture (--area), and an indexed picture's own
// palettes and slots (--keep-indices).
#include "encode/encode.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace vardel {
namespace {

const std::string screen = std::string(VARDEL_IMAGES_DIR) + "/screen24.bmp";

struct raw_files {
    std::vector<std::uint8_t> gfx, map, pal;
};

raw_files run_raw(const test::temp_dir& dir, std::vector<std::string> args, const std::string& in,
                  const std::string& name) {
    args.insert(args.end(), {"4", "0", in, dir / name});
    const test::run_outcome r = test::run_in_process(args);
    EXPECT_EQ(r.status, 0) << r.output;
    return {test::read_file(dir / (name + ".gfx")), test::read_file(dir / (name + ".map")),
            test::read_file(dir / (name + ".pal"))};
}

TEST(compress_arrays, packs_each_array_as_asked) {
    test::temp_dir dir;
    const raw_files plain = run_raw(dir, {"-d"}, screen, "plain");
    const auto huffman = [](const std::vector<std::uint8_t>& d) {
        return compress_array(d, compression::huffman);
    };
    const struct {
        const char* value;
        std::vector<std::uint8_t> gfx, map, pal;
    } cases[] = {
        {"tiles:rle,map:huffman,pal:lz77", compress_rle(plain.gfx), huffman(plain.map),
         compress_lz77(plain.pal)},
        {"huffman,none,rle", huffman(plain.gfx), plain.map, compress_rle(plain.pal)},
        {"pal:huffman", plain.gfx, plain.map, huffman(plain.pal)},
        {"rle", compress_rle(plain.gfx), compress_rle(plain.map), plain.pal},    // tiles and map
        {"lz77", compress_lz77(plain.gfx), compress_lz77(plain.map), plain.pal}, // as ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const raw_files packed =
            run_raw(dir, {"-d", std::string("--compress=") + c.value}, screen, "p");
        EXPECT_TRUE(packed.gfx == c.gfx);
        EXPECT_TRUE(packed.map == c.map);
        EXPECT_TRUE(packed.pal == c.pal);
    }
    // Huffman takes the shorter of 4-bit and 8-bit symbols (8 on a tie).
    for (const auto* data : {&plain.gfx, &plain.map, &plain.pal})
        EXPECT_EQ(huffman(*data).size(),
                  std::min(compress_huffman(*data, 4).size(), compress_huffman(*data, 8).size()));
    // Bytes of every value: the 16-leaf tree of nibbles is the shorter (header 0x24); bytes of
    // two values, one bit a byte as 8-bit symbols and two as nibbles: 8 bits (0x28).
    std::vector<std::uint8_t> every(4096), two(4096);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < every.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        every[i] = static_cast<std::uint8_t>(seed >> 16);
        two[i] = (seed >> 20 & 1) != 0 ? 0xFF : 0x00;
    }
    EXPECT_EQ(huffman(every)[0], 0x24);
    EXPECT_TRUE(huffman(every) == compress_huffman(every, 4));
    EXPECT_EQ(huffman(two)[0], 0x28);
    EXPECT_TRUE(huffman(two) == compress_huffman(two, 8));
}

TEST(compress_arrays, names_each_array_s_stream_in_the_header) {
    // Tiles and map in LZ77 named array by array are --compress=lz77: the same files.
    test::temp_dir named, legacy, dir;
    ASSERT_EQ(test::run_in_process({"-d", "--format=c", "--compress=tiles:lz77,map:lz77", "4", "0",
                                    screen, named / "x"})
                  .status,
              0);
    ASSERT_EQ(test::run_in_process(
                  {"-d", "--format=c", "--compress=lz77", "4", "0", screen, legacy / "x"})
                  .status,
              0);
    for (const char* file : {"x.c", "x.h"})
        EXPECT_TRUE(test::read_file(named / file) == test::read_file(legacy / file)) << file;
    ASSERT_EQ(test::run_in_process({"-d", "--format=c", "--compress=tiles:rle,pal:huffman", "4",
                                    "0", screen, dir / "c"})
                  .status,
              0);
    const std::vector<std::uint8_t> header = test::read_file(dir / "c.h");
    const std::string text(header.begin(), header.end());
    EXPECT_NE(text.find("// Compressed for the BIOS's decompression calls: tiles run-length, map "
                        "none, palettes Huffman.\n"),
              std::string::npos);
    EXPECT_NE(text.find("#define cLz77 0 "), std::string::npos);
    EXPECT_NE(text.find("#define cTilesCompression 48 "), std::string::npos);
    EXPECT_NE(text.find("#define cMapCompression 0 "), std::string::npos);
    EXPECT_TRUE(text.find("#define cPalCompression 36 ") != std::string::npos ||
                text.find("#define cPalCompression 40 ") != std::string::npos);
    // Compressed palettes are words, as the BIOS reads them.
    EXPECT_NE(text.find("extern const unsigned int cPal["), std::string::npos);
}

TEST(area, converts_the_part_as_a_picture_of_its_own) {
    test::temp_dir dir;
    const test::picture whole = test::make_picture(61, 45, [](int x, int y) {
        return test::rgb8{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                          static_cast<std::uint8_t>((x * y) & 255)};
    });
    test::write_file(dir / "whole.bmp", test::encode_bmp24(whole));
    test::write_file(dir / "part.bmp",
                     test::encode_bmp24(test::make_picture(
                         35, 20, [&](int x, int y) { return whole.at(x + 13, y + 21); })));
    const raw_files part = run_raw(dir, {"-r"}, dir / "part.bmp", "part");
    const raw_files cut = run_raw(dir, {"-r", "--area=13,21,35,20"}, dir / "whole.bmp", "cut");
    EXPECT_TRUE(cut.gfx == part.gfx);
    EXPECT_TRUE(cut.map == part.map);
    EXPECT_TRUE(cut.pal == part.pal);
    const test::run_outcome r =
        test::run_in_process({"-r", "--area=13,21,35,20", "4", "0", dir / "whole.bmp", dir / "x"});
    EXPECT_EQ(r.output, "\nDimensions cropped to multiples of 8");
}

// A 16x8 picture of 8 bits: tile 0 drawn in bank 2, tile 1 in bank 5 but for two pixels of bank 1
// whose color bank 5 holds too; the table's every entry distinct but that one.
std::vector<std::uint8_t> two_banks_bmp() {
    std::vector<std::uint8_t> indices(16 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            indices[static_cast<std::size_t>(y * 16 + x)] = static_cast<std::uint8_t>(
                x < 8 ? 0x20 + (x + y) % 16 : (x == 15 && y < 2 ? 0x13 : 0x50 + (x * y) % 16));
    std::vector<test::rgb8> table;
    for (int i = 0; i < 256; ++i)
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 3)});
    table[0x5E] = table[0x13];
    return test::encode_bmp8(16, 8, indices, table);
}

TEST(keep_indices, keeps_each_tile_s_bank_and_slots) {
    test::temp_dir dir;
    test::write_file(dir / "in.bmp", two_banks_bmp());
    const test::run_outcome r =
        test::run_in_process({"-r", "--keep-indices", "16", "0", dir / "in.bmp", dir / "o"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "\n1 tiles mix palettes: given one each, 0 pixels shown with the nearest "
                        "color there");
    const std::vector<std::uint8_t> gfx = test::read_file(dir / "o.gfx");
    const std::vector<std::uint8_t> map = test::read_file(dir / "o.map");
    const std::vector<std::uint8_t> pal = test::read_file(dir / "o.pal");
    EXPECT_EQ(test::le16(map, 0), 0x2000u); // tile 0 in bank 2
    EXPECT_EQ(test::le16(map, 2), 0x5001u); // tile 1 in bank 5
    EXPECT_EQ(pal.size(), 512u) << "all 16 palettes, the picture's own table";
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint8_t byte = gfx[static_cast<std::size_t>(x / 8 * 32 + y * 4 + x % 8 / 2)];
            const int slot = x % 2 == 0 ? byte & 15 : byte >> 4;
            const int drawn = x < 8 ? (x + y) % 16 : (x == 15 && y < 2 ? 0xE : (x * y) % 16);
            EXPECT_EQ(slot, drawn) << x << "," << y;
        }
}

} // namespace
} // namespace vardel
