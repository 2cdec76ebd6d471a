// vardel grit in place of grit: the libtonc pictures (tests/grit/tonc) converted as their demos
// do, built with tests/grit/show_grit.c and run on mGBA, show the frames pinned for grit's own
// conversions (tests/grit/pinned_frames.txt), and declare the arrays grit declares
// (tests/grit/grit_arrays.txt). True-color copies, every compression, shared runs and the
// command line's --keep-indices show the same frames.
#include "bitmap/bitmap.h"
#include "support/fixtures.h"
#if VARDEL_HAVE_MGBA
#include "gba/run_rom.h"
#endif
#if VARDEL_HAVE_CRYPTO
#include <openssl/evp.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const fs::path grit_tests = VARDEL_GRIT_TESTS_DIR;
const fs::path work = fs::path(VARDEL_GBA_WORK_DIR) / "grit";

// A pinned frame: the picture (tonc/DEMO/NAME), the view that scrolls BG0, the SHA-256 of the
// frame and show_grit.c's glue (NAME VALUE defines).
struct pin {
    std::string picture;
    int view_x = 0, view_y = 0;
    std::string frame;
    std::vector<std::string> glue;

    std::string demo() const { return picture.substr(5, picture.rfind('/') - 5); }
    std::string name() const { return picture.substr(picture.rfind('/') + 1); }
    bool glue_has(const std::string& text) const {
        return std::any_of(glue.begin(), glue.end(),
                           [&](const std::string& g) { return g.find(text) != std::string::npos; });
    }
};

std::vector<pin> read_pins() {
    std::vector<pin> pins;
    std::ifstream in(grit_tests / "pinned_frames.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        pin p;
        std::string view, bmp, glue;
        fields >> p.picture >> view >> p.frame >> bmp >> glue;
        if (view == "skipped") continue;
        p.view_x = std::stoi(view.substr(0, view.find(',')));
        p.view_y = std::stoi(view.substr(view.find(',') + 1));
        for (std::size_t at = 0; at <= glue.size();) {
            const std::size_t end = std::min(glue.find(';', at), glue.size());
            std::string define = glue.substr(at, end - at);
            define[define.find('=')] = ' ';
            p.glue.push_back(define);
            at = end + 1;
        }
        pins.push_back(p);
    }
    return pins;
}

bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// Runs `arguments` (after the program) in `dir`; the messages go to run.log there.
int run_vardel(const fs::path& dir, const std::string& arguments) {
    return std::system(("cd '" + dir.string() + "' && '" + VARDEL_EXECUTABLE + "' " + arguments +
                        " > run.log 2>&1")
                           .c_str());
}

// A fresh folder holding the picture and its .grit file, as a demo's graphics folder does.
fs::path fresh_folder(const std::string& tag, const pin& p) {
    const fs::path dir = work / tag /
                         (p.demo() + "_" + p.name() + "_" + std::to_string(p.view_x) + "_" +
                          std::to_string(p.view_y));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* ext : {".png", ".grit"})
        fs::copy_file(grit_tests / "tonc" / p.demo() / (p.name() + ext), dir / (p.name() + ext));
    return dir;
}

// Builds show_grit.c with the data of `data_file` (NAME.s or NAME.c) and `glue` into
// dir/show.gba; the build's messages, or nothing.
std::string build_show_rom(const fs::path& dir, const std::string& header,
                           const std::string& data_file, const std::vector<std::string>& glue) {
    std::ofstream glue_file(dir / "show_glue.h");
    glue_file << "#include \"" << header << "\"\n";
    for (const std::string& g : glue) glue_file << "#define " << g << "\n";
    glue_file.close();
    const std::string example = VARDEL_GBA_EXAMPLE_DIR;
    const std::string command =
        "cd '" + dir.string() +
        "' && arm-none-eabi-gcc -mcpu=arm7tdmi -mthumb -mthumb-interwork -O2 -Wall -Wextra "
        "-ffreestanding -fno-tree-loop-distribute-patterns -nostdlib -T " +
        example + "/gba.ld -I" + example + " -I. " + example + "/crt0.s " +
        (grit_tests / "show_grit.c").string() + " " + data_file +
        " -lgcc -o show.elf > build.log 2>&1 && arm-none-eabi-objcopy -O binary show.elf show.gba";
    if (std::system(command.c_str()) == 0) return {};
    return "the ROM did not build:\n" + read_text(dir / "build.log");
}

std::string hex(const unsigned char* bytes, unsigned size) {
    std::string text;
    constexpr char digits[] = "0123456789abcdef";
    for (unsigned i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The SHA-256 of the ROM's frame, BG0 scrolled to the view: the frame as little-endian 16-bit
// words, rows from the top, as the pins are kept. Or the failure.
std::string frame_hash(const fs::path& rom_file, int view_x, int view_y) {
#if VARDEL_HAVE_MGBA && VARDEL_HAVE_CRYPTO
    std::string error;
    test::rom_handle rom = test::start_rom(rom_file.string(), error);
    if (!rom) return error;
    if (!test::run_until_shown(*rom)) return "the program shows nothing";
    if (view_x != 0 || view_y != 0) {
        test::write_bus16(*rom, 0x04000010, static_cast<std::uint16_t>(view_x));
        test::write_bus16(*rom, 0x04000012, static_cast<std::uint16_t>(view_y));
        test::run_frames(*rom, 1);
    }
    std::vector<unsigned char> words;
    for (const std::uint32_t pixel : test::read_frame(*rom)) {
        words.push_back(static_cast<unsigned char>(pixel));
        words.push_back(static_cast<unsigned char>(pixel >> 8));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(words.data(), words.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(digest, size);
#else
    (void)rom_file;
    (void)view_x;
    (void)view_y;
    return {};
#endif
}

// The reason the tests cannot run here, or nothing.
std::string missing_tool() {
    if (!VARDEL_HAVE_MGBA)
        return "no libmgba: install libmgba-dev (scripts/setup.sh) and reconfigure";
    if (!VARDEL_HAVE_CRYPTO)
        return "no libssl-dev: the pinned frames are SHA-256 hashes (scripts/setup.sh)";
    if (!command_exists("arm-none-eabi-gcc"))
        return "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh)";
    return {};
}

// One ROM to build and the frame it must show.
struct show_job {
    std::string what;
    fs::path dir;
    std::string header, data_file;
    std::vector<std::string> glue;
    int view_x = 0, view_y = 0;
    std::string expected_frame;
    std::string failure; // of the conversion or the build
};

// Builds the ROMs four at a time (each build waits on the compiler), then runs each on mGBA.
void build_and_check(std::vector<show_job>& jobs) {
    constexpr std::size_t at_once = 4;
    for (std::size_t first = 0; first < jobs.size(); first += at_once) {
        std::vector<std::future<void>> builds;
        for (std::size_t i = first; i < std::min(jobs.size(), first + at_once); ++i)
            builds.push_back(std::async(std::launch::async, [&job = jobs[i]] {
                if (job.failure.empty())
                    job.failure = build_show_rom(job.dir, job.header, job.data_file, job.glue);
            }));
        for (std::future<void>& b : builds) b.get();
    }
    for (show_job& job : jobs) {
        SCOPED_TRACE(job.what);
        ASSERT_EQ(job.failure, "");
        EXPECT_EQ(frame_hash(job.dir / "show.gba", job.view_x, job.view_y), job.expected_frame);
    }
}

// Converts the pinned picture as its demo does, `options` in place of -fts.
show_job convert_pinned(const std::string& tag, const pin& p, const std::string& options = "-fts") {
    const fs::path dir = fresh_folder(tag, p);
    show_job job{tag + " " + p.picture + " at " + std::to_string(p.view_x) + "," +
                     std::to_string(p.view_y),
                 dir,
                 p.name() + ".h",
                 p.name() + (options.find("-ftc") != std::string::npos ? ".c" : ".s"),
                 p.glue,
                 p.view_x,
                 p.view_y,
                 p.frame,
                 {}};
    if (run_vardel(dir, "grit " + p.name() + ".png " + options + " -o" + p.name()) != 0)
        job.failure = "vardel grit failed:" + read_text(dir / "run.log");
    return job;
}

TEST(vardel_grit, shows_the_frames_pinned_for_grit) {
    if (const std::string reason = missing_tool(); !reason.empty()) GTEST_SKIP() << reason;
    std::vector<show_job> jobs;
    for (const pin& p : read_pins()) jobs.push_back(convert_pinned("pinned", p));
    ASSERT_EQ(jobs.size(), 35u);
    build_and_check(jobs);
}

// A true-color copy of a tonc picture beside its .grit file, as a 32-bit bitmap: every pixel
// its palette's color, those that the GBA shows transparent (index 0, and at 4 bits every slot
// 0) clear.
void write_true_color_copy(const pin& p, const fs::path& dir, int bpp) {
    picture_file file;
    std::ostringstream messages;
    ASSERT_EQ(read_picture_file((grit_tests / "tonc" / p.demo() / (p.name() + ".png")).string(),
                                file, messages),
              0);
    if (!file.indexed) return; // true color already
    const indexed_bitmap& b = file.indexed_picture;
    std::vector<std::uint8_t> alpha;
    const test::picture picture = test::make_picture(b.width, b.height, [&](int x, int y) {
        const std::uint8_t v = b.indices[static_cast<std::size_t>(y * b.width + x)];
        const bool clear = bpp == 4 ? v % 16 == 0 : bpp == 8 && v == 0;
        alpha.push_back(clear ? 0 : 255);
        const color8 c = v < b.palette.size() ? b.palette[v] : color8{v, v, v};
        return test::rgb8{c.blue, c.green, c.red};
    });
    fs::remove(dir / (p.name() + ".png"));
    test::write_file(dir / (p.name() + ".bmp"), test::encode_bmp32(picture, alpha));
}

// The arrays of a header: symbol, element type, count and length, as grit declares them.
struct declared_array {
    std::string type;
    std::size_t count = 0, length = 0;
};

std::map<std::string, declared_array> read_declarations(const std::string& header) {
    std::map<std::string, declared_array> arrays;
    const std::regex length(
        R"(#define (\w+)Len (\d+)\nextern const unsigned (\w+) (\w+)\[(\d+)\];)");
    for (std::sregex_iterator m(header.begin(), header.end(), length), end; m != end; ++m)
        arrays[(*m)[4]] = {(*m)[3], std::stoul((*m)[5]), std::stoul((*m)[2])};
    return arrays;
}

// The arrays of grit's table (grit_arrays.txt) by picture: symbol, type, count, length, packing.
std::map<std::string, std::vector<std::string>> read_grit_arrays() {
    std::ifstream table(grit_tests / "grit_arrays.txt");
    std::map<std::string, std::vector<std::string>> rows;
    for (std::string line; std::getline(table, line);)
        if (!line.empty() && line[0] != '#') rows[line.substr(0, line.find(' '))].push_back(line);
    return rows;
}

// Checks the declarations of `header` against grit's rows for one picture. `copy`: of a
// true-color copy, whose tiles with a map may be fewer (tiles of other indices but the same
// colors are one) and whose palette holds 256 entries where the picture's held fewer.
void expect_grit_arrays(const std::string& header, const std::vector<std::string>& rows,
                        bool other_tiles, bool copy) {
    const std::map<std::string, declared_array> ours = read_declarations(header);
    EXPECT_EQ(ours.size(), rows.size());
    const bool mapped = std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
        return r.find("Map ") != std::string::npos;
    });
    for (const std::string& line : rows) {
        std::istringstream fields(line);
        std::string picture, symbol, type, packing;
        std::size_t count = 0, length = 0;
        fields >> picture >> symbol >> type >> count >> length >> packing;
        SCOPED_TRACE(symbol);
        ASSERT_TRUE(ours.contains(symbol));
        const declared_array& a = ours.at(symbol);
        EXPECT_EQ(a.type, type);
        const std::size_t element = type == "int" ? 4 : type == "short" ? 2 : 1;
        EXPECT_EQ(a.count, (a.length + 3) / 4 * 4 / element);
        const bool tiles = symbol.ends_with("Tiles");
        if (packing == "lz77") {
            // vardel's LZ77 takes the fewest bits: never longer than grit's greedy parse.
            if (!other_tiles && !copy) {
                EXPECT_LE(a.length, length);
            }
        } else if (copy && tiles && mapped) {
            EXPECT_LE(a.length, length);
        } else if (copy && symbol.ends_with("Pal")) {
            EXPECT_TRUE(a.length == length || a.length == 512) << a.length;
        } else if (!other_tiles || !tiles) {
            EXPECT_EQ(a.length, length);
        }
    }
}

TEST(vardel_grit, declares_the_arrays_grit_declares) {
    const std::map<std::string, std::vector<std::string>> rows = read_grit_arrays();
    ASSERT_EQ(rows.size(), 34u);
    // grit merges tiles wrongly in these: other tile counts (see pinned_frames.txt).
    const std::vector<std::string> other_tiles = {"tonc/bigmap/kakariko", "tonc/prio_demo/cage"};
    for (const auto& [picture, lines] : rows) {
        SCOPED_TRACE(picture);
        pin p;
        p.picture = picture;
        const bool other =
            std::find(other_tiles.begin(), other_tiles.end(), picture) != other_tiles.end();
        const fs::path dir = fresh_folder("arrays", p);
        ASSERT_EQ(run_vardel(dir, "grit " + p.name() + ".png -fts -o" + p.name()), 0)
            << read_text(dir / "run.log");
        expect_grit_arrays(read_text(dir / (p.name() + ".h")), lines, other, false);
        // A true-color copy converts into the same layout.
        const fs::path copy = fresh_folder("arrays_copy", p);
        write_true_color_copy(p, copy, 8);
        const std::string source = fs::exists(copy / (p.name() + ".bmp")) ? ".bmp" : ".png";
        ASSERT_EQ(run_vardel(copy, "grit " + p.name() + source + " -fts -o" + p.name()), 0)
            << read_text(copy / "run.log");
        expect_grit_arrays(read_text(copy / (p.name() + ".h")), lines, other, true);
    }
}

TEST(vardel_grit, writes_c_that_compiles_without_a_warning) {
    if (!command_exists("arm-none-eabi-gcc"))
        GTEST_SKIP() << "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh)";
    std::vector<std::future<std::string>> builds;
    std::vector<std::string> done;
    for (const pin& p : read_pins()) {
        if (std::find(done.begin(), done.end(), p.picture) != done.end()) continue;
        done.push_back(p.picture);
        builds.push_back(std::async(std::launch::async, [p] {
            const fs::path dir = fresh_folder("c", p);
            if (run_vardel(dir, "grit " + p.name() + ".png -ftc -o" + p.name()) != 0)
                return p.picture + ": " + read_text(dir / "run.log");
            const std::string command =
                "cd '" + dir.string() + "' && printf '#include \"" + p.name() +
                ".h\"\\n' > use.c && arm-none-eabi-gcc -mcpu=arm7tdmi -mthumb -O2 -Wall -Wextra "
                "-Werror -c " +
                p.name() + ".c use.c > cc.log 2>&1";
            if (std::system(command.c_str()) != 0)
                return p.picture + ": " + read_text(dir / "cc.log");
            return std::string{};
        }));
    }
    for (std::future<std::string>& b : builds) EXPECT_EQ(b.get(), "");
}

// How one array of the glue (TILES, MAP, PAL, BITMAP) is packed: SHOW_LZ77, SHOW_RLE, ...
struct packed_array {
    std::string array, how;
};

// The glue with the packing of some arrays replaced.
std::vector<std::string> repack(std::vector<std::string> glue,
                                const std::vector<packed_array>& packing) {
    for (std::string& g : glue)
        for (const packed_array& a : packing)
            if (g.starts_with("SHOW_" + a.array + "_CPRS "))
                g = "SHOW_" + a.array + "_CPRS " + a.how;
    return glue;
}

pin find_pin(const std::string& picture, int view_x = 0, int view_y = 0) {
    for (const pin& p : read_pins())
        if (p.picture == picture && p.view_x == view_x && p.view_y == view_y) return p;
    ADD_FAILURE() << "no pin for " << picture;
    return {};
}

TEST(vardel_grit, packs_every_array_for_the_bios_in_every_format) {
    if (const std::string reason = missing_tool(); !reason.empty()) GTEST_SKIP() << reason;
    const struct {
        const char* picture;
        const char* options; // before the .grit file's, so they win
        std::vector<packed_array> packing;
    } cases[] = {
        {"tonc/brin_demo/brin",
         "-gzh -mzr -pzl",
         {{"TILES", "SHOW_HUFFMAN"}, {"MAP", "SHOW_RLE"}, {"PAL", "SHOW_LZ77"}}},
        {"tonc/brin_demo/brin",
         "-gzr -mzh -pzh",
         {{"TILES", "SHOW_RLE"}, {"MAP", "SHOW_HUFFMAN"}, {"PAL", "SHOW_HUFFMAN"}}},
        {"tonc/key_demo/gba_pic", "-gzh -pzr", {{"BITMAP", "SHOW_HUFFMAN"}, {"PAL", "SHOW_RLE"}}},
        {"tonc/m7_ex/bc1floor", "-gzh -mzr", {{"TILES", "SHOW_HUFFMAN"}, {"MAP", "SHOW_RLE"}}},
        {"tonc/m7_demo/nums", "-Z0", {{"TILES", "SHOW_HEADER"}, {"PAL", "SHOW_HEADER"}}},
        {"tonc/bm_modes/modes", "-gzl", {{"BITMAP", "SHOW_LZ77"}}},
    };
    std::vector<show_job> jobs;
    for (const auto& c : cases) {
        const pin p = find_pin(c.picture);
        show_job job = convert_pinned("packed" + std::to_string(jobs.size()), p,
                                      std::string("-fts ") + c.options);
        job.what += std::string(" with ") + c.options;
        job.glue = repack(job.glue, c.packing);
        jobs.push_back(std::move(job));
    }
    build_and_check(jobs);
}

TEST(vardel_grit, reduces_true_color_copies_to_the_same_frames) {
    if (const std::string reason = missing_tool(); !reason.empty()) GTEST_SKIP() << reason;
    std::vector<show_job> jobs;
    for (const pin& p : read_pins()) {
        // Palettes alone show their order, -p! pictures show_grit's own palette: both show the
        // indices, which a reduction chooses anew. page_pic and dungeon01 never draw index 0,
        // whose color the GBA shows behind them, so their copies cannot tell that color.
        if (!p.glue_has("SHOW_PAL ") || p.glue_has("SHOW_PALETTE") || p.name() == "page_pic" ||
            p.name() == "dungeon01")
            continue;
        const fs::path dir = fresh_folder("true_color", p);
        const int bpp = p.glue_has("SHOW_BPP 4") ? 4 : p.glue_has("SHOW_BPP 8") ? 8 : 16;
        write_true_color_copy(p, dir, bpp);
        const std::string copy = fs::exists(dir / (p.name() + ".bmp")) ? ".bmp" : ".png";
        show_job job{"true color " + p.picture,
                     dir,
                     p.name() + ".h",
                     p.name() + ".s",
                     p.glue,
                     p.view_x,
                     p.view_y,
                     p.frame,
                     {}};
        if (run_vardel(dir, "grit " + p.name() + copy + " -fts -o" + p.name()) != 0)
            job.failure = read_text(dir / "run.log");
        jobs.push_back(std::move(job));
    }
    EXPECT_EQ(jobs.size(), 24u);
    build_and_check(jobs);
}

TEST(vardel_grit, shares_one_tile_set_and_palette_between_sources) {
    if (const std::string reason = missing_tool(); !reason.empty()) GTEST_SKIP() << reason;
    // brin and dungeon01 at 8 bits: brin's frame is the 4-bit one, as it draws no pixel of a
    // slot 0 but index 0; every tile of either once in allSharedTiles.
    const pin brin = find_pin("tonc/brin_demo/brin");
    const fs::path dir = fresh_folder("shared", brin);
    fs::copy_file(grit_tests / "tonc/tte_demo/dungeon01.png", dir / "dungeon01.png");
    ASSERT_EQ(run_vardel(dir, "grit brin.png dungeon01.png -gt -gB8 -mRtf -mLs -pS -gS -oall.s "
                              "-fa -ff none.grit"),
              0)
        << read_text(dir / "run.log");
    const std::map<std::string, declared_array> arrays =
        read_declarations(read_text(dir / "all.h"));
    for (const char* symbol : {"brinMap", "dungeon01Map", "allSharedTiles", "allSharedPal"})
        EXPECT_TRUE(arrays.contains(symbol)) << symbol;
    EXPECT_EQ(arrays.size(), 4u);
    std::vector<std::string> glue = {"SHOW_KIND SHOW_TEXT_BG",
                                     "SHOW_BPP 8",
                                     "SHOW_TILES allSharedTiles",
                                     "SHOW_TILES_LEN allSharedTilesLen",
                                     "SHOW_TILES_CPRS SHOW_RAW",
                                     "SHOW_MAP brinMap",
                                     "SHOW_MAP_LEN brinMapLen",
                                     "SHOW_MAP_CPRS SHOW_RAW",
                                     "SHOW_MAP_WIDTH 64",
                                     "SHOW_MAP_HEIGHT 32",
                                     "SHOW_MAP_SBB 1",
                                     "SHOW_PAL allSharedPal",
                                     "SHOW_PAL_LEN allSharedPalLen",
                                     "SHOW_PAL_CPRS SHOW_RAW"};
    std::vector<show_job> jobs{{"shared brin", dir, "all.h", "all.s", glue, 0, 0, brin.frame, {}}};
    build_and_check(jobs);
}

// The command line's own form: -d with the picture's palettes kept, laid out in screen blocks,
// each array compressed on its own; vardel's symbols are grit's, so the same glue shows them.
TEST(keep_indices, shows_the_frames_pinned_for_grit) {
    if (const std::string reason = missing_tool(); !reason.empty()) GTEST_SKIP() << reason;
    const struct {
        const char* picture;
        int view_x, view_y;
        const char* options;
        std::vector<packed_array> packing;
    } cases[] = {
        {"tonc/brin_demo/brin", 0, 0, "", {}},
        {"tonc/brin_demo/brin",
         272,
         40,
         "--compress=tiles:rle,map:huffman,pal:lz77",
         {{"TILES", "SHOW_RLE"}, {"MAP", "SHOW_HUFFMAN"}, {"PAL", "SHOW_LZ77"}}},
        {"tonc/tte_demo/dungeon01", 272, 352, "--compress=tiles:lz77,map:lz77,pal:lz77", {}},
        {"tonc/tte_demo/dungeon01",
         0,
         0,
         "--compress=huffman,none,rle",
         {{"TILES", "SHOW_HUFFMAN"}, {"MAP", "SHOW_RAW"}, {"PAL", "SHOW_RLE"}}},
    };
    std::vector<show_job> jobs;
    for (const auto& c : cases) {
        const pin p = find_pin(c.picture, c.view_x, c.view_y);
        const fs::path dir = fresh_folder("kept" + std::to_string(jobs.size()), p);
        show_job job{std::string("--keep-indices ") + c.options + " " + p.picture,
                     dir,
                     p.name() + ".h",
                     p.name() + ".s",
                     repack(p.glue, c.packing),
                     p.view_x,
                     p.view_y,
                     p.frame,
                     {}};
        if (run_vardel(dir, "-d --keep-indices --map=screenblocks --format=asm " +
                                std::string(c.options) + " 16 0 " + p.name() + ".png " +
                                p.name()) != 0)
            job.failure = read_text(dir / "run.log");
        jobs.push_back(std::move(job));
    }
    build_and_check(jobs);
}

} // namespace
} // namespace vardel
