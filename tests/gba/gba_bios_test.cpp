// vardel's run-length, Huffman and LZ77 streams unpacked by the BIOS calls on mGBA (its own BIOS,
// without a BIOS file) in a small ROM of their own (bios_unpack.c), the memory read back: the
// very bytes that were packed.
#include "encode/encode.h"
#include "support/fixtures.h"
#if VARDEL_HAVE_MGBA
#include "gba/run_rom.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace vardel {
namespace {

namespace fs = std::filesystem;

// The numbers go into streams.c as each job's call, and the switch in bios_unpack.c picks the BIOS
// function by them, so the two must agree. That switch has no default: an unknown number leaves
// the destination at its 0xEE fill.
enum bios_call : int {
    lz77_wram = 0x11,
    lz77_vram = 0x12,
    huffman = 0x13,
    rle_wram = 0x14,
    rle_vram = 0x15
};

// One stream: the data, packed for `call` (Huffman with symbols of `bits`).
struct bios_case {
    std::string name;
    bios_call call;
    std::vector<std::uint8_t> data;
    int bits = 8;
};

// The standard fixes mt19937's sequence, so a seed gives the same bytes everywhere. alphabet must
// be 1 to 256; 3 gives bytes 0 to 2.
std::vector<std::uint8_t> random_bytes(std::size_t size, int alphabet, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(random() % static_cast<std::uint32_t>(alphabet)));
    return out;
}

// Makes 1 + 2 + ... + 140 = 9870 bytes, each run filled with its own length. A GBA run-length
// block repeats a byte 3 to 130 times, so there are runs too short for one and runs too long for
// one.
std::vector<std::uint8_t> runs_of_every_length() {
    std::vector<std::uint8_t> out;
    for (int length = 1; length <= 140; ++length)
        out.insert(out.end(), static_cast<std::size_t>(length), static_cast<std::uint8_t>(length));
    return out;
}

// Each value comes equally often, so Huffman coding gains nothing: 256 equal weights give codes of
// 8 bits each.
std::vector<std::uint8_t> all_values(int times) {
    std::vector<std::uint8_t> out;
    for (int t = 0; t < times; ++t)
        for (int v = 0; v < 256; ++v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Weights 1, 1, 2, 3, 5 and so on make the most lopsided Huffman tree, as each merge joins one
// more symbol to the same branch. 18 symbols give codes of up to 17 bits, in 6764 bytes of data.
std::vector<std::uint8_t> fibonacci_weights(int symbols) {
    std::vector<std::uint8_t> out;
    std::size_t a = 1, b = 1;
    for (int s = 0; s < symbols; ++s) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(s * 7));
        const std::size_t next = a + b;
        a = b;
        b = next;
    }
    out.resize(out.size() / 2 * 2);
    return out;
}

// The Vram calls write halfwords, so their sizes are even.
const std::vector<bios_case> cases = {
    {"rle_wram_one_byte", rle_wram, {0x5A}},
    {"rle_wram_runs", rle_wram, runs_of_every_length()},
    {"rle_wram_random", rle_wram, random_bytes(3001, 256, 1)},
    {"rle_vram_runs", rle_vram, runs_of_every_length()},
    {"rle_vram_four_bit", rle_vram, random_bytes(4096, 3, 2)},
    {"rle_vram_long_run", rle_vram, std::vector<std::uint8_t>(6000, 0x33)},
    {"huffman8_all_values", huffman, all_values(8)},
    {"huffman8_random", huffman, random_bytes(5000, 256, 3)},
    {"huffman8_fibonacci", huffman, fibonacci_weights(18)},
    {"huffman8_odd_size", huffman, random_bytes(1001, 40, 4)},
    {"huffman8_one_value", huffman, std::vector<std::uint8_t>(64, 0xC3)},
    {"huffman4_tiles", huffman, random_bytes(4096, 16, 5), 4},
    {"huffman4_all_values", huffman, all_values(4), 4},
    {"huffman4_odd_size", huffman, random_bytes(999, 256, 6), 4},
    {"lz77_wram_runs", lz77_wram, runs_of_every_length()},
    {"lz77_vram_runs", lz77_vram, runs_of_every_length()},
};

std::vector<std::uint8_t> pack(const bios_case& c) {
    switch (c.call) {
    case huffman:
        return compress_huffman(c.data, c.bits);
    case rle_wram:
    case rle_vram:
        return compress_rle(c.data);
    default:
        // Both LZ77 calls get the same kind of stream, so it must suit the Vram one too: that
        // writes halfwords, and a copy from one byte back could read a byte not yet written.
        return compress_lz77(c.data);
    }
}

// VRAM cannot take single-byte writes properly, so the output of the Wram calls goes to EWRAM.
bool writes_video_memory(const bios_case& c) { return c.call == lz77_vram || c.call == rle_vram; }

// Where each case's bytes go: one after the other, a word apart at least, in EWRAM or VRAM.
[[maybe_unused]] std::vector<std::uint32_t> place_cases() {
    std::vector<std::uint32_t> at;
    std::uint32_t ewram = 0x02000000, vram = 0x06000000;
    for (const bios_case& c : cases) {
        std::uint32_t& next = writes_video_memory(c) ? vram : ewram;
        at.push_back(next);
        // Rounds up to a word and adds one: 1 byte takes 8, 9870 take 9876. The totals, 43800
        // bytes in EWRAM and 29856 in VRAM, must stay within the 64 KB that the ROM fills, or the
        // gaps would not hold 0xEE.
        next += static_cast<std::uint32_t>((c.data.size() + 3) / 4 * 4 + 4);
    }
    return at;
}

const fs::path work = fs::path(VARDEL_GBA_WORK_DIR) / "bios";

std::string write_streams_source(const std::vector<std::uint32_t>& at) {
    // Repeats the struct of bios_unpack.c by hand. The linker does not compare the two, so a field
    // changed in one must be changed in the other.
    std::string text =
        "struct unpack_job { const void* source; unsigned destination; unsigned call; "
        "};\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The BIOS calls expect their source at a word-aligned address, which a plain char array
        // does not promise.
        text += "static const unsigned char stream" + std::to_string(i) +
                "[] __attribute__((aligned(4))) = {";
        for (const std::uint8_t b : pack(cases[i])) text += std::to_string(b) + ",";
        text += "};\n";
    }
    text += "const struct unpack_job unpack_jobs[] = {\n";
    for (std::size_t i = 0; i < cases.size(); ++i)
        text += "  {stream" + std::to_string(i) + ", " + std::to_string(at[i]) + "u, " +
                std::to_string(static_cast<int>(cases[i].call)) + "},\n";
    text += "};\nconst unsigned unpack_job_count = " + std::to_string(cases.size()) + ";\n";
    return text;
}

bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Builds the ROM; the compiler's messages when it fails.
[[maybe_unused]] std::string build_rom(const std::vector<std::uint32_t>& at) {
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "streams.c") << write_streams_source(at);
    const std::string example = VARDEL_GBA_EXAMPLE_DIR;
    // -nostdlib leaves out memset and memcpy, so -fno-tree-loop-distribute-patterns keeps GCC from
    // turning loops into calls to them.
    const std::string command =
        "arm-none-eabi-gcc -mcpu=arm7tdmi -mthumb -mthumb-interwork -O2 -Wall -Wextra "
        "-ffreestanding -fno-tree-loop-distribute-patterns -nostdlib -T " +
        example + "/gba.ld -I" + example + " " + example + "/crt0.s " + VARDEL_GBA_TESTS_DIR +
        "/bios_unpack.c " + (work / "streams.c").string() + " -lgcc -o " +
        (work / "bios.elf").string() + " && arm-none-eabi-objcopy -O binary " +
        (work / "bios.elf").string() + " " + (work / "bios.gba").string() + " > " +
        (work / "build.log").string() + " 2>&1";
    if (std::system(command.c_str()) == 0) return {};
    std::ifstream log(work / "build.log");
    return "the ROM did not build:\n" + std::string(std::istreambuf_iterator<char>(log), {});
}

TEST(gba_bios, unpacks_every_stream_to_its_bytes) {
    if (!VARDEL_HAVE_MGBA)
        GTEST_SKIP() << "no libmgba: install libmgba-dev (scripts/setup.sh --gba) and reconfigure";
    if (!command_exists("arm-none-eabi-gcc"))
        GTEST_SKIP() << "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh --gba)";
#if VARDEL_HAVE_MGBA
    const std::vector<std::uint32_t> at = place_cases();
    const std::string failure = build_rom(at);
    ASSERT_EQ(failure, "");
    std::string error;
    test::rom_handle rom = test::start_rom((work / "bios.gba").string(), error);
    ASSERT_TRUE(rom) << error;
    // The ROM turns BG0 on only after its last job, so once it shows, all the output is in memory.
    ASSERT_TRUE(test::run_until_shown(*rom)) << "the ROM did not finish";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const bios_case& c = cases[i];
        std::vector<std::uint8_t> expected = c.data;
        // Huffman writes whole words, the last one's bytes past the size being the zeros coded;
        // run-length pads its output with zeros to a word; LZ77 stops at the size. Up to the
        // next case, the fill stays.
        const bool lz77 = c.call == lz77_wram || c.call == lz77_vram;
        // For 9870 bytes this makes 9872: the last two are 0 for run-length and 0xEE for LZ77.
        expected.resize((expected.size() + 3) / 4 * 4, lz77 ? 0xEE : 0x00);
        // This is the word of gap that place_cases leaves; were it smaller there, the next case's
        // output would look like an overrun.
        expected.insert(expected.end(), 4, 0xEE);
        const std::vector<std::uint8_t> shown = test::read_memory(*rom, at[i], expected.size());
        const auto [differs, _] = std::mismatch(shown.begin(), shown.end(), expected.begin());
        // A failed case does not stop the loop, so one run reports each bad stream. The bytes are
        // widened to int to print as numbers, not characters.
        EXPECT_EQ(differs, shown.end())
            << c.name << ": first at byte " << (differs - shown.begin()) << " of " << c.data.size()
            << ", " << (differs == shown.end() ? 0 : int{*differs}) << " for "
            << (differs == shown.end()
                    ? 0
                    : int{expected[static_cast<std::size_t>(differs - shown.begin())]});
    }
    EXPECT_EQ(test::read_warnings(*rom), "");
#endif
}

} // namespace
} // namespace vardel
