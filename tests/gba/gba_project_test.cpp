// The example project (examples/project) converted by one `vardel build` and shown by the example
// program (show_project.c) on mGBA: each screen's frame is the previews of its assets laid over
// one another as the GBA lays its layers, the hero's objects in front, pixel for pixel.
#include "cli/cli.h"
#include "support/fixtures.h"
#if VARDEL_HAVE_MGBA
#include "gba/run_rom.h"
#endif

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using json = nlohmann::json;

// Built from the parent of VARDEL_GBA_WORK_DIR because gba_rom_test.cpp deletes that directory
// whole and build_project_roms does the same here; sharing one would let either wipe the other's
// ROMs.
const fs::path work = fs::path(VARDEL_GBA_WORK_DIR).parent_path() / "gba_project_work";

// Where show_project.c puts the hero's sheet: its frames as they lie on it, from here.
constexpr int hero_x = 104, hero_y = 64;

// The shell's own lookup answers through its exit status. The name goes into the command unquoted,
// so it must be a plain word.
bool command_exists(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives the first reason found, or an empty string when everything needed is there.
std::string missing_tools() {
    // Tested as an ordinary value here and by #if elsewhere, so a build without the emulator must
    // define it as 0.
    if (!VARDEL_HAVE_MGBA)
        return "no libmgba: install libmgba-dev (scripts/setup.sh) and reconfigure";
    if (!command_exists("arm-none-eabi-gcc"))
        return "no arm-none-eabi-gcc: install gcc-arm-none-eabi (scripts/setup.sh)";
    if (!command_exists("make")) return "no make: install make";
    return {};
}

// The example's Makefile builds both screens' ROMs, converting the project once.
std::string build_project_roms() {
    // Starting from nothing keeps a ROM or plan of an earlier run from standing in for one that
    // make failed to write. The directory must exist again before the command runs, as the shell
    // opens make.log in it first.
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string command = "make -s -C " + std::string(VARDEL_GBA_EXAMPLE_DIR) +
                                " VARDEL=" + VARDEL_EXECUTABLE + " BUILD=" + work.string() +
                                " project > " + (work / "make.log").string() + " 2>&1";
    if (std::system(command.c_str()) == 0) return {};
    std::ifstream log(work / "make.log");
    return "the example's Makefile failed:\n" +
           std::string(std::istreambuf_iterator<char>(log), {});
}

// Needs a finished build_project_roms; json::parse throws on a missing or broken plan, which fails
// the calling test.
json read_plan() {
    std::ifstream in(work / "project" / "vardel-plan.json");
    return json::parse(in);
}

// A layer of the screen: an asset's preview, drawn from (x, y) where it is not transparent.
struct layer {
    test::decoded_output preview;
    bool affine = false; // only color 0 of the whole table is transparent
    int x = 0, y = 0;
};

// Each asset's preview, by name: its group's command line writing bitmaps.
std::map<std::string, test::decoded_output> convert_previews(const json& plan) {
    std::map<std::string, test::decoded_output> previews;
    const fs::path folder = work / "previews";
    fs::create_directories(folder);
    const std::string out = (work / "project").string();
    for (const json& g : plan.at("groups")) {
        std::vector<std::string> args;
        // Word 0 is skipped because run_in_process takes the arguments without the program's name.
        for (std::size_t i = 1; i < g.at("command").size(); ++i) {
            std::string w = g.at("command")[i];
            if (w == "-d" || w == "-r" || w == "--shared-tiles" || w.starts_with("--format") ||
                w.starts_with("--map") || w.starts_with("--compress"))
                continue;
            // Replaces the path wherever it stands in the word, so work/project/hero becomes
            // work/previews/hero. The search restarts at the beginning each time and still ends,
            // since the new folder's path does not contain the old one.
            for (std::size_t at; (at = w.find(out)) != std::string::npos;)
                w.replace(at, out.size(), folder.string());
            args.push_back(w);
        }
        const test::run_outcome r = test::run_in_process(args);
        EXPECT_EQ(r.status, 0) << r.output;
        for (const json& a : g.at("assets")) {
            const std::string name = a;
            // Decoded with 16 slots a group, the same 16 that compose uses to turn group and slot
            // back into an index of the whole table.
            previews[name] = test::decode_output_bmp(test::read_file(folder / (name + ".bmp")), 16);
        }
    }
    return previews;
}

// The frame the GBA must show: the backdrop, then each layer from the back, its transparent
// pixels (slot 0; color 0 on an affine background) letting what lies behind show through.
std::vector<std::uint32_t> compose(const std::vector<layer>& layers, std::uint32_t backdrop) {
    std::vector<std::uint32_t> frame(test::gba_width * test::gba_height, backdrop);
    for (const layer& l : layers)
        for (int y = 0; y < l.preview.height; ++y)
            for (int x = 0; x < l.preview.width; ++x) {
                const int sx = l.x + x, sy = l.y + y;
                // Clips to the screen: with the hero at x 104, its column 136 would land on 240,
                // which is already the next row's first pixel in the frame.
                if (sx < 0 || sy < 0 || sx >= test::gba_width || sy >= test::gba_height) continue;
                const std::size_t i = static_cast<std::size_t>(y * l.preview.width + x);
                // Group 1, slot 0 is entry 16 of the table: drawn on an affine layer, transparent
                // on any other.
                const bool clear = l.affine ? l.preview.groups[i] * 16 + l.preview.slots[i] == 0
                                            : l.preview.slots[i] == 0;
                if (!clear)
                    frame[static_cast<std::size_t>(sy * test::gba_width + sx)] =
                        l.preview.colors[i];
            }
    return frame;
}

// The ROMs are built once for the suite, and the outcome is kept in static strings that SetUp
// checks before each test. Missing tools skip the tests; a failed build fails them with make's
// log.
class gba_project : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        skip_reason_ = missing_tools();
        if (skip_reason_.empty()) failure_ = build_project_roms();
    }
    void SetUp() override {
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        ASSERT_EQ(failure_, "");
    }
    static inline std::string skip_reason_, failure_;
};

TEST_F(gba_project, plans_no_overlap_where_assets_show_together) {
    const json plan = read_plan();
    ASSERT_EQ(plan.at("screens").size(), 2u);
    std::map<std::string, std::vector<json>> by_group;
    for (const json& a : plan.at("assets")) by_group[a.at("group")].push_back(a);
    // Ranges are a start and a count: [0,4] and [4,2] only touch, as 4 < 4 is false. The counts
    // are checked because an empty [2,0] would otherwise seem to overlap [0,4].
    const auto overlap = [](const json& a, const json& b) {
        const int a0 = a.at(0), an = a.at(1), b0 = b.at(0), bn = b.at(1);
        return an > 0 && bn > 0 && a0 < b0 + bn && b0 < a0 + an;
    };
    for (const json& s : plan.at("screens"))
        for (const json& g : s.at("groups"))
            for (const json& h : s.at("groups")) {
                // Assets of one group are not compared with each other, only with those of the
                // screen's other groups.
                if (g == h) continue;
                for (const json& a : by_group[g])
                    for (const json& b : by_group[h]) {
                        if (a.at("memory") != b.at("memory")) continue;
                        EXPECT_FALSE(overlap(a.at("banks"), b.at("banks"))) << a << b;
                        EXPECT_FALSE(overlap(a.at("tile_bytes"), b.at("tile_bytes"))) << a << b;
                        // The key is optional, and at() would throw for an asset without it.
                        if (a.contains("map_bytes") && b.contains("map_bytes")) {
                            EXPECT_FALSE(overlap(a.at("map_bytes"), b.at("map_bytes"))) << a << b;
                        }
                    }
            }
}

#if VARDEL_HAVE_MGBA

void expect_screen(const std::string& rom, const std::vector<layer>& layers) {
    std::string error;
    test::rom_handle handle = test::start_rom((work / rom).string(), error);
    ASSERT_TRUE(handle) << error;
    ASSERT_TRUE(test::run_until_shown(*handle)) << "the program shows nothing";
    // Entry 0 of palette memory, low byte first; the mask drops bit 15, which is no part of the
    // 15-bit color. It is read only once the program shows its screen, when the palette is loaded.
    const std::vector<std::uint8_t> entry0 = test::read_memory(*handle, 0x05000000, 2);
    const std::uint32_t backdrop = entry0[0] | (entry0[1] & 0x7F) << 8;
    const std::vector<std::uint32_t> shown = test::read_frame(*handle);
    const std::vector<std::uint32_t> expected = compose(layers, backdrop);
    int differ = 0;
    std::string where;
    // Counts every differing pixel but names only the first five, the index split by the screen's
    // width: 485 is (5,2).
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != expected[i] && ++differ <= 5)
            where += " (" + std::to_string(i % test::gba_width) + "," +
                     std::to_string(i / test::gba_width) + ")";
    EXPECT_EQ(differ, 0) << "first at" << where;
    EXPECT_EQ(test::read_warnings(*handle), "");
}

// The list's order is the drawing order, back to front, so the hero comes last; at() throws if the
// plan lacks one of these assets.
TEST_F(gba_project, shows_the_level_as_its_previews_laid_over_each_other) {
    std::map<std::string, test::decoded_output> p = convert_previews(read_plan());
    expect_screen(
        "project_level.gba",
        {{p.at("sky")}, {p.at("hills")}, {p.at("hud")}, {p.at("hero"), false, hero_x, hero_y}});
}

// The world map is the only affine layer, so its slot 0 pixels in groups past the first must cover
// the backdrop.
TEST_F(gba_project, shows_the_world_map_as_its_previews_laid_over_each_other) {
    std::map<std::string, test::decoded_output> p = convert_previews(read_plan());
    expect_screen("project_map.gba",
                  {{p.at("worldmap"), true}, {p.at("hud")}, {p.at("hero"), false, hero_x, hero_y}});
}

#endif

} // namespace
} // namespace vardel
