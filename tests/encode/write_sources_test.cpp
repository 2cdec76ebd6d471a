/*
 * Checks the C and assembly sources that list_output_files makes from converted data, first as
 * text and then as compiled objects. The text tests look for exact lines that repeat the sizes and
 * bytes of small_data, so a change to it means changing them too. The last test saves both
 * formats, compiles each with the ARM compiler, and has read_symbols take the arrays back out of
 * the object file to compare them with the bytes that went in.
 */
#include "encode/encode.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

std::string text_of(const output_file& f) { return std::string(f.bytes.begin(), f.bytes.end()); }

// A small data set whose arrays have odd sizes of each element type: 2 tiles, a map of 3
// entries, 5 colors.
gba_data small_data() {
    gba_data data;
    // As 37 is odd, the 64 bytes all differ (1, 38, 75, ..., 223, then 260 cut to 4), so a swapped
    // or dropped byte shows.
    for (int i = 0; i < 64; ++i) data.raw.gfx.push_back(static_cast<std::uint8_t>(i * 37 + 1));
    data.raw.map = {0x01, 0x10, 0x02, 0x20, 0xFF, 0xF3};
    data.raw.pal = {0x1F, 0x7C, 0xE0, 0x03, 0x00, 0x7C, 0x21, 0x04, 0xFF, 0x7F};
    data.layout = {
        .tile_count = 2, .map_width = 3, .map_height = 1, .pal_count = 1, .pal_entries = 5};
    return data;
}

TEST(write_sources, makes_identifiers_from_file_names) {
    // Only the part after the last slash counts, and its extension stays: level-1.v2 becomes
    // level_1_v2. Replacement goes byte by byte, so the two UTF-8 bytes of an accented letter give
    // two underscores. A leading digit gets img_ in front; an empty name becomes img.
    const std::pair<const char*, const char*> cases[] = {
        {"out", "out"},
        {"dir/sub/level1", "level1"},
        {"level-1.v2", "level_1_v2"},
        {"3d", "img_3d"},
        {"", "img"},
        {"dir/", "img"},
        {"_x", "_x"},
        {"caf\xc3\xa9", "caf__"},
        {"a b", "a_b"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(identifier_for_path(path), name) << path;
}

TEST(write_sources, declares_every_array_and_count_in_the_header) {
    const std::vector<output_file> files =
        list_output_files("gfx/hero-1", small_data(), source_format::c);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, "gfx/hero-1.c");
    EXPECT_EQ(files[1].path, "gfx/hero-1.h");
    const std::string header = text_of(files[1]);
    // The space that ends a #define's text closes the number, so 2 cannot match 20. Len counts
    // bytes, the brackets elements: 64 bytes of tiles are 16 ints, 6 of map are 3 shorts.
    for (const char* line :
         {"#ifndef VARDEL_hero_1_H", "#define hero_1TileCount 2 ", "#define hero_1MapWidth 3 ",
          "#define hero_1BgSize (-1) ", "#define hero_1Lz77 0 ", "#define hero_1TilesLen 64 ",
          "extern const unsigned int hero_1Tiles[16];", "#define hero_1MapLen 6 ",
          "extern const unsigned short hero_1Map[3];", "#define hero_1PalLen 10 ",
          "extern const unsigned short hero_1Pal[5];", "#define hero_1PalEntries 5 "})
        EXPECT_NE(header.find(line), std::string::npos) << line;
    const std::string c = text_of(files[0]);
    EXPECT_NE(c.find("#include \"hero-1.h\""), std::string::npos);
    // Halfwords are put together low byte first: the map's 0x01, 0x10 becomes 0x1001.
    EXPECT_NE(c.find("const unsigned short hero_1Map[3] __attribute__((aligned(4))) = {\n"
                     "    0x1001, 0x2002, 0xF3FF,\n};"),
              std::string::npos);
}

TEST(write_sources, writes_compressed_and_affine_maps_in_their_own_element_size) {
    gba_data affine = small_data();
    affine.raw.map = {1, 2, 3, 4};
    affine.layout.affine = true;
    affine.layout.bg_size = 0;
    const std::string asm_text =
        text_of(list_output_files("a", std::move(affine), source_format::assembly)[0]);
    EXPECT_NE(asm_text.find("aMap:\n    .byte 0x01, 0x02, 0x03, 0x04\n"), std::string::npos);
    EXPECT_NE(asm_text.find("    .size aPal, 10\n"), std::string::npos);
    const gba_data packed = compress_gba_data(small_data());
    const std::string header = text_of(list_output_files("z", packed, source_format::c)[1]);
    // A packed map is a byte stream with no halfword entries left, so it is declared as words,
    // where the plain one was unsigned short.
    EXPECT_NE(header.find("extern const unsigned int zMap["), std::string::npos);
    EXPECT_NE(header.find("#define zLz77 1 "), std::string::npos);
}

bool has_arm_compiler() {
    return std::system("arm-none-eabi-gcc --version >/dev/null 2>&1") == 0 &&
           std::system("arm-none-eabi-objcopy --version >/dev/null 2>&1") == 0 &&
           std::system("arm-none-eabi-nm --version >/dev/null 2>&1") == 0;
}

// Each data symbol of an object file and its bytes, read with the ARM binutils.
std::map<std::string, std::vector<std::uint8_t>> read_symbols(const test::temp_dir& dir,
                                                              const std::string& object) {
    // In an unlinked object .rodata starts at address 0, so the addresses nm prints are also
    // offsets into the file objcopy writes.
    const std::string section = dir / "rodata.bin", symbols = dir / "symbols.txt";
    EXPECT_EQ(std::system(("arm-none-eabi-objcopy -O binary -j .rodata " + object + " " + section +
                           " && arm-none-eabi-nm -S --defined-only " + object + " > " + symbols)
                              .c_str()),
              0);
    const std::vector<std::uint8_t> bytes = test::read_file(section);
    std::map<std::string, std::vector<std::uint8_t>> found;
    std::ifstream in(symbols);
    std::string address, size, kind, name;
    // Four fields are read a line, so each symbol needs a size: nm leaves that column out for a
    // symbol without one, and every later read would be out of step.
    while (in >> address >> size >> kind >> name) {
        const std::size_t at = std::stoul(address, nullptr, 16), n = std::stoul(size, nullptr, 16);
        EXPECT_EQ(at % 4, 0u) << name << " aligned to a word";
        // A symbol that reaches past the section is left out; the caller's lookup then yields an
        // empty vector, which cannot equal the data.
        if (at + n <= bytes.size())
            found[name].assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return found;
}

TEST(write_sources, compile_with_arm_gcc_to_the_same_bytes) {
    if (!has_arm_compiler())
        GTEST_SKIP() << "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh --gba)";
    test::temp_dir dir;
    for (const bool lz77 : {false, true}) {
        SCOPED_TRACE(lz77 ? "LZ77" : "plain");
        gba_data data = small_data();
        if (lz77) data = compress_gba_data(std::move(data));
        // Taken after packing: in the LZ77 round the objects must hold the streams, not the plain
        // bytes.
        const raw_data expected = data.raw;
        std::map<std::string, std::vector<std::uint8_t>> symbols[2];
        for (const source_format format : {source_format::c, source_format::assembly}) {
            const bool is_c = format == source_format::c;
            ASSERT_TRUE(save_files(list_output_files(dir / "pic", gba_data(data), format)).ok);
            const std::string source = dir / (is_c ? "pic.c" : "pic.s"), object = dir / "pic.o";
            ASSERT_EQ(std::system(("arm-none-eabi-gcc -mcpu=arm7tdmi -mthumb -O2 -Wall -Wextra "
                                   "-Werror -c " +
                                   source + " -o " + object)
                                      .c_str()),
                      0);
            // Both formats compile to the same pic.o, so it is read before the next one replaces
            // it. Slot 0 is assembly, slot 1 is C.
            symbols[is_c] = read_symbols(dir, object);
        }
        EXPECT_EQ(symbols[0], symbols[1]) << "C and assembly hold the same bytes";
        // Two empty maps would be equal as well; these comparisons with the input rule that out.
        EXPECT_TRUE(symbols[1]["picTiles"] == expected.gfx);
        EXPECT_TRUE(symbols[1]["picMap"] == expected.map);
        EXPECT_TRUE(symbols[1]["picPal"] == expected.pal);
        // The header compiles on its own, its counts usable as constants.
        std::ofstream(dir / "use.c") << "#include \"pic.h\"\n"
                                        "_Static_assert(picTilesLen == sizeof picTiles, \"\");\n"
                                        "_Static_assert(picPalLen == sizeof picPal, \"\");\n"
                                        "int f(void) { return picMap[0] + picTileCount; }\n";
        EXPECT_EQ(std::system(("arm-none-eabi-gcc -Wall -Wextra -Werror -c " + dir / "use.c" +
                               " -o " + dir / "use.o")
                                  .c_str()),
                  0);
    }
}

} // namespace
} // namespace vardel
