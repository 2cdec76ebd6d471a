// vardel build end to end: a project's files are those of its plan's command lines, nothing shown
// together overlaps (in the plan and in the files), a build with nothing changed converts
// nothing, a changed picture reconverts its group alone, and every build gives the bytes of a
// cold one, on any number of threads.
#include "project/project.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using json = nlohmann::json;

// The names of the files that differ between two folders, or that one of them lacks.
std::string list_differences(const std::map<std::string, std::string>& a,
                             const std::map<std::string, std::string>& b) {
    // Holds each differing name with a space before it: first those of `a` that `b` lacks or has
    // with other bytes, then those only `b` has. Folders that agree give an empty string, so
    // callers compare the result with "" and a failed check prints the names at fault.
    std::string names;
    for (const auto& [name, bytes] : a)
        if (!b.contains(name) || b.at(name) != bytes) names += " " + name;
    for (const auto& [name, bytes] : b)
        if (!a.contains(name)) names += " " + name;
    return names;
}

// The status stays -1 until run_build has returned, so an outcome that was never filled cannot
// pass for success, which is 0.
struct build_outcome {
    int status = -1;
    std::string output;
};

// Runs the build inside the test's own process and catches its messages in a string. The views
// point into the strings of `args`, so `args` has to live until run_build returns.
build_outcome build(const std::vector<std::string>& args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    build_outcome r;
    r.status = run_build(views, out, false);
    r.output = out.str();
    return r;
}

// Makes the parent folders first, since an ofstream creates a file but no folder. An existing file
// is replaced whole, which lets a test rewrite vardel.toml between builds. The stream is a
// temporary, so the text is flushed and the file closed before the function returns.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void write_picture(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    test::write_file(path, bytes);
}

// Every file below `folder` but the cache, by its path there, with its bytes; the project's own
// path, which the plan's command lines name, made "PROJECT".
std::map<std::string, std::string> read_folder(const fs::path& folder, const fs::path& project) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // The cache names the project's own files by their paths: it stays with the project.
        if (!e.is_regular_file() || e.path().parent_path().filename() == ".vardel-cache") continue;
        const std::vector<std::uint8_t> bytes = test::read_file(e.path());
        std::string text(bytes.begin(), bytes.end());
        // Searches from the start again after each replacement, and ends because "PROJECT" does
        // not contain the project's path. Without this step two projects in different temporary
        // folders would differ in each file that names a path, and a warm build could not be
        // compared with a cold one.
        for (std::size_t at; (at = text.find(project.string())) != std::string::npos;)
            text.replace(at, project.string().size(), "PROJECT");
        // Keyed by the path relative to `folder`, with forward slashes, so that the same file has
        // the same key in two projects.
        files[e.path().lexically_relative(folder).generic_string()] = text;
    }
    return files;
}

// A sky of few colors, its tiles alike along each row (8 distinct with the blank one).
test::rgb8 sky_color(int, int y, int seed) {
    // x plays no part, which makes the tiles along a row alike. Row y = 13 lies in band 1 and, as
    // 13 % 8 / 4 = 1, in its lower half: its color is {40 + seed, 110, 170}. The seed moves the
    // first value alone, so another seed changes the picture's colors and keeps its pattern of
    // tiles.
    const int band = y / 8, half = y % 8 / 4;
    return {static_cast<std::uint8_t>(40 * band + seed), static_cast<std::uint8_t>(60 * half + 50),
            static_cast<std::uint8_t>(200 - 30 * band)};
}

// Opaque where `shown` says, transparent elsewhere.
std::vector<std::uint8_t> encode_with_alpha(const test::picture& p,
                                            const std::function<bool(int, int)>& shown) {
    // One alpha value a pixel, row by row from y = 0, either 255 or 0 and nothing between.
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) alpha.push_back(shown(x, y) ? 255 : 0);
    return test::encode_bmp32(p, alpha);
}

// A level of two layers sharing palettes and tiles, a HUD, a sheet of sprites and an affine map,
// in two screens; bank 15 reserved.
constexpr std::string_view sample_toml = R"(
output = "out"
[reserve]
bg_banks = [15]
[[asset]]
path = "bg/sky.bmp"
group = "level"
[[asset]]
path = "bg/hills.bmp"
group = "level"
[group.level]
pal_cnt = 10
[[asset]]
path = "hud.bmp"
pal_cnt = 3
[[asset]]
path = "worldmap.bmp"
kind = "affine"
pal_cnt = 4
pal_size = 0
[folder."sprites"]
kind = "sprites"
sprites = "16x16"
pal_cnt = 2
[screen.level]
show = ["level", "hud", "hero"]
[screen.map]
show = ["worldmap", "hud", "hero"]
)";

// Writes the pictures that sample_toml names, at the paths it gives them. `sky_seed` reaches the
// sky alone; the others take fixed seeds, so a second call with another sky_seed changes one
// picture of the level group and leaves the other groups' pictures with the bytes they had.
void write_sample_pictures(const fs::path& dir, int sky_seed = 0) {
    write_picture(dir / "bg/sky.bmp",
                  test::encode_bmp24(test::make_picture(
                      64, 48, [&](int x, int y) { return sky_color(x, y, sky_seed); })));
    // The edge of the hills is a slope repeated each 16 pixels: the last transparent row is 24 at
    // x = 0 and 31 at x = 15. The rows of tiles above y = 24 are wholly transparent, the row from
    // 24 to 31 is mixed, and all below is opaque.
    write_picture(dir / "bg/hills.bmp",
                  encode_with_alpha(test::noise_picture(64, 48, 7),
                                    [](int x, int y) { return y > 24 + (x % 16) / 2; }));
    // Cut at multiples of 8, so each tile is wholly opaque or wholly transparent: tile columns 3
    // to 5 of the 8 are the empty ones.
    write_picture(dir / "hud.bmp", encode_with_alpha(test::noise_picture(64, 16, 3),
                                                     [](int x, int) { return x < 24 || x >= 48; }));
    write_picture(dir / "worldmap.bmp", test::encode_bmp24(test::numbered_tiles_picture(8, 8, 4)));
    write_picture(dir / "sprites/hero.bmp",
                  encode_with_alpha(test::noise_picture(32, 16, 5), [](int x, int y) {
                      // A disc about the middle of each 16x16 sprite: x % 16 starts again at the
                      // second sprite, so the 32x16 sheet holds two discs, each with transparent
                      // corners.
                      return (x % 16 - 8) * (x % 16 - 8) + (y - 8) * (y - 8) < 40;
                  }));
}

// A project in a folder of its own, written by the constructor but not built: plan() and outputs()
// need a run() before them. Two objects share no files and no cache, so the first run() of a new
// one is a cold build.
struct sample_project {
    test::temp_dir dir;
    fs::path root() const { return dir.path / "game"; }
    fs::path out() const { return root() / "out"; }

    explicit sample_project(std::string_view toml = sample_toml) {
        write_text(root() / "vardel.toml", std::string(toml));
        write_sample_pictures(root());
    }
    std::map<std::string, std::string> outputs() const { return read_folder(out(), root()); }
    // The options go before the folder: run({"--jobs=1"}) calls the build with --jobs=1 and then
    // the root.
    build_outcome run(std::vector<std::string> more = {}) const {
        more.push_back(root().string());
        return build(more);
    }
    // Reads the plan from disk at each call, so it shows the latest build. Where no plan was
    // written, json::parse throws and the test fails there.
    json plan() const {
        std::ifstream in(out() / "vardel-plan.json");
        return json::parse(in);
    }
};

// The words of a group's planned command line as run_in_process takes them, without the program's
// name. The command must hold at least one word, since the first is erased unchecked.
std::vector<std::string> command_of(const json& group) {
    std::vector<std::string> words;
    for (const json& w : group.at("command")) words.push_back(w.get<std::string>());
    words.erase(words.begin()); // "vardel"
    return words;
}

// The plan is a promise that its command lines, run by hand, give the same files. Each one is run
// here into a second folder and its files are compared byte by byte with those the build wrote.
TEST(vardel_build, writes_each_group_as_its_planned_command_line_does) {
    sample_project p;
    const build_outcome r = p.run();
    ASSERT_EQ(r.status, 0) << r.output;
    const json plan = p.plan();
    // Five assets make four groups: sky and hills share the group level, while hud, worldmap and
    // hero each stand in a group of their own name.
    ASSERT_EQ(plan.at("groups").size(), 4u);
    test::temp_dir again;
    for (const json& g : plan.at("groups")) {
        std::vector<std::string> args = command_of(g);
        // Only the output folder's path is exchanged. The pictures are still read from the
        // project, whose path without the output folder does not match.
        for (std::string& a : args) // the same files, written elsewhere
            for (std::size_t at; (at = a.find(p.out().string())) != std::string::npos;)
                a.replace(at, p.out().string().size(), again.path.string());
        const test::run_outcome cli = test::run_in_process(args);
        ASSERT_EQ(cli.status, 0) << cli.output;
        for (const json& f : g.at("files")) {
            const std::string name = f.get<std::string>();
            // Compared inside EXPECT_TRUE, so that a failure prints the file's name and not two
            // long lists of bytes.
            EXPECT_TRUE(test::read_file(p.out() / name) == test::read_file(again.path / name))
                << name;
        }
    }
    // The index header names every asset's header and its place.
    const std::vector<std::uint8_t> index = test::read_file(p.out() / "graphics.h");
    const std::string text(index.begin(), index.end());
    // The level takes banks 0 to 9 with its pal_cnt of 10, so the HUD beside it starts at 10. The
    // world map is in no screen with the level and starts at 0 again. The space after each number
    // belongs to the text sought: without it, "hudBank 10" would also match a bank of 100.
    for (const char* line :
         {"#include \"sky.h\"", "#include \"hero.h\"", "#define hudBank 10 ",
          "#define heroTileOffset 0 ", "#define worldmapBank 0 ", "#define VARDEL_SCREEN_map 1 "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Each range is [first, count] and ends before first + count. Banks [0, 10] and [10, 3] touch
// without overlapping, as 10 < 0 + 10 is false. A count of 0 overlaps nothing, wherever it starts.
bool ranges_overlap(const json& a, const json& b) {
    const int a0 = a.at(0), an = a.at(1), b0 = b.at(0), bn = b.at(1);
    return an > 0 && bn > 0 && a0 < b0 + bn && b0 < a0 + an;
}

// Takes each pair of groups that one screen shows and checks their assets against each other, for
// banks and for bytes of memory.
TEST(vardel_build, keeps_every_asset_shown_with_another_apart_in_the_plan) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    const json plan = p.plan();
    std::map<std::string, json> assets;
    // Collected by group, because the plan's screens list groups and not assets.
    for (const json& a : plan.at("assets")) assets[a.at("group")].push_back(a);
    for (const json& screen : plan.at("screens")) {
        const json& groups = screen.at("groups");
        // j starts after i, so a group is never checked against itself: the pictures of one group
        // share palettes and tiles, and their ranges overlap by design.
        for (std::size_t i = 0; i < groups.size(); ++i)
            for (std::size_t j = i + 1; j < groups.size(); ++j)
                for (const json& a : assets[groups[i]])
                    for (const json& b : assets[groups[j]]) {
                        // Ranges count from the start of their own memory, so equal numbers in
                        // background and sprite memory are no clash.
                        if (a.at("memory") != b.at("memory")) continue;
                        SCOPED_TRACE(a.at("name").get<std::string>() + " and " +
                                     b.at("name").get<std::string>());
                        EXPECT_FALSE(ranges_overlap(a.at("banks"), b.at("banks")));
                        // Tiles and maps lie in the same memory, so each range of one asset is
                        // held against each of the other: tiles against tiles, maps against maps,
                        // and tiles against maps both ways. An asset without a map brings its
                        // tiles alone.
                        std::vector<json> ra{a.at("tile_bytes")}, rb{b.at("tile_bytes")};
                        if (a.contains("map_bytes")) ra.push_back(a.at("map_bytes"));
                        if (b.contains("map_bytes")) rb.push_back(b.at("map_bytes"));
                        for (const json& x : ra)
                            for (const json& y : rb) EXPECT_FALSE(ranges_overlap(x, y));
                    }
        for (const json& a : plan.at("assets")) // the reserved bank stays free
            if (a.at("memory") == "bg") {
                // The range [15, 1] is bank 15 alone. Banks [10, 5] end with 14 and pass, while
                // [10, 6] would fail.
                EXPECT_FALSE(ranges_overlap(a.at("banks"), json{15, 1}));
            }
    }
    // The level and the map do not show together: they may share banks and tiles.
    EXPECT_EQ(assets["worldmap"][0].at("banks"), json({0, 4}));
    // Both ranges start at bank 0, the world map's 4 lying within the level's 10. This shows that
    // the plan reuses banks between screens and does not merely set all groups one after another.
    EXPECT_EQ(assets["level"][0].at("banks"), json({0, 10}));
}

// The preview of each of a group's pictures: its command line writing bitmaps.
std::vector<test::decoded_output> previews_of(const json& group, const fs::path& folder) {
    // Drops the words that choose the output's form and keeps the rest, among them the palette
    // counts and first places, so the picture is converted under the same settings. The output
    // path stays too: the bitmaps land in the folder the command names, which `folder` has to be.
    std::vector<std::string> args;
    for (const std::string& w : command_of(group))
        if (w != "-d" && w != "-r" && w != "--shared-tiles" && !w.starts_with("--format") &&
            !w.starts_with("--map") && !w.starts_with("--compress"))
            args.push_back(w);
    const test::run_outcome r = test::run_in_process(args);
    // An EXPECT and not an ASSERT, since GoogleTest's ASSERT macros return without a value and so
    // compile only in functions that return void.
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<test::decoded_output> shown;
    for (const json& a : group.at("assets"))
        shown.push_back(
            test::decode_output_bmp(test::read_file(folder / (a.get<std::string>() + ".bmp")), 16));
    return shown;
}

// The level's layers and HUD, loaded from their raw files into one palette and tile memory where
// the plan says, draw what their previews show: no asset's tiles or banks overwrote another's.
TEST(vardel_build, loads_a_screens_files_where_each_shows_what_its_preview_shows) {
    std::string toml(sample_toml);
    // Goes in after the line of `output`. Set before it, the [defaults] table would take `output`
    // as a key of its own, since in TOML a key belongs to the table opened last.
    toml.insert(toml.find("[reserve]"), "[defaults]\nformat = \"raw\"\n");
    sample_project p(toml);
    ASSERT_EQ(p.run().status, 0);
    const json plan = p.plan();
    test::gba_memory memory;
    std::map<std::string, json> by_name;
    for (const json& a : plan.at("assets")) by_name[a.at("name")] = a;
    // All three assets are loaded before any is drawn. Drawing each right after its own load would
    // hide an asset that a later one overwrites.
    for (const char* name : {"sky", "hills", "hud"}) {
        const json& a = by_name.at(name);
        ASSERT_EQ(a.at("char_block"), 0);
        // A group's tiles and palettes are in the files of its first picture, so hills loads
        // sky.gfx and sky.pal and only its map is its own.
        const std::string held = a.at("group") == "level" ? "sky" : name; // the shared set's
        test::load_tiles(memory, test::read_file(p.out() / (held + ".gfx")), a.at("tiles").at(0));
        test::load_palettes(memory, test::read_file(p.out() / (held + ".pal")),
                            a.at("banks").at(0));
    }
    for (const json& g : plan.at("groups")) {
        // The world map and the hero are passed over: neither was loaded above, and they are an
        // affine map and sprites, not layers like these.
        if (g.at("name") != "level" && g.at("name") != "hud") continue;
        const std::vector<test::decoded_output> previews = previews_of(g, p.out());
        for (std::size_t i = 0; i < previews.size(); ++i) {
            const std::string name = g.at("assets").at(i);
            SCOPED_TRACE(name);
            // 32 by 32 tiles of 8 pixels are 256 by 256 pixels. Each starts as backdrop, which is
            // what stays where the layer draws nothing.
            std::vector<std::uint32_t> screen(256 * 256, test::backdrop);
            test::draw_layer(screen, memory, test::read_file(p.out() / (name + ".map")), 32, 32);
            const test::decoded_output& preview = previews[i];
            int differ = 0;
            for (int y = 0; y < preview.height; ++y)
                for (int x = 0; x < preview.width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y * preview.width + x);
                    // Slot 0 is transparent, so the screen shows the backdrop there, whatever
                    // color the preview's palette holds in that slot.
                    const std::uint32_t expected =
                        preview.slots[at] == 0 ? test::backdrop : preview.colors[at];
                    // The rows of the screen are 256 pixels long and those of the preview
                    // preview.width, so the two need an index each. Differences are counted and
                    // checked once, so that a misplaced asset gives one failure and not thousands.
                    differ += screen[static_cast<std::size_t>(y * 256 + x)] != expected;
                }
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST(vardel_build, converts_nothing_when_nothing_changed) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    const auto before = p.outputs();
    std::map<std::string, fs::file_time_type> times;
    // The times are kept beside the bytes: a file written again with the same bytes would pass the
    // comparison of contents and fail that of times.
    for (const auto& [name, bytes] : before) times[name] = fs::last_write_time(p.out() / name);
    const build_outcome warm = p.run();
    ASSERT_EQ(warm.status, 0) << warm.output;
    EXPECT_NE(warm.output.find("5 assets in 4 groups, 0 converted, 4 unchanged; 0 files written"),
              std::string::npos)
        << warm.output;
    EXPECT_EQ(list_differences(p.outputs(), before), "");
    for (const auto& [name, time] : times)
        EXPECT_EQ(fs::last_write_time(p.out() / name), time) << name;
}

TEST(vardel_build, reconverts_only_the_group_of_a_changed_picture_with_a_cold_builds_bytes) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    // The new sky has other colors in the same pattern, so the level needs as many banks and tiles
    // as before. That is why the other three groups count as unchanged and not as moved.
    write_sample_pictures(p.root(), 9); // the sky changes, the rest stays
    const build_outcome warm = p.run();
    ASSERT_EQ(warm.status, 0) << warm.output;
    EXPECT_NE(warm.output.find("1 converted, 3 unchanged"), std::string::npos) << warm.output;
    EXPECT_NE(warm.output.find("converted: level\n"), std::string::npos) << warm.output;
    // A second project with the changed sky from its first build on. Its outputs are what the warm
    // build must equal, so anything stale taken from the cache would show up here.
    sample_project cold;
    write_sample_pictures(cold.root(), 9);
    ASSERT_EQ(cold.run().status, 0);
    EXPECT_EQ(list_differences(p.outputs(), cold.outputs()), "");
}

TEST(vardel_build, moves_the_groups_after_one_that_grew_with_a_cold_builds_bytes) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    // The HUD, placed after the level, moves when the level's tile set grows, and the world map,
    // placed after the HUD in its screen, with it.
    write_picture(p.root() / "bg/sky.bmp", test::encode_bmp24(test::noise_picture(64, 48, 11)));
    const build_outcome warm = p.run();
    ASSERT_EQ(warm.status, 0) << warm.output;
    // Converted is the level, moved are hud and worldmap, and unchanged is hero: sprites have a
    // memory of their own, where the level's growth pushes nothing.
    EXPECT_NE(warm.output.find("1 converted, 2 moved, 1 unchanged"), std::string::npos)
        << warm.output;
    sample_project cold;
    write_picture(cold.root() / "bg/sky.bmp", test::encode_bmp24(test::noise_picture(64, 48, 11)));
    ASSERT_EQ(cold.run().status, 0);
    EXPECT_EQ(list_differences(p.outputs(), cold.outputs()), "");
}

TEST(vardel_build, gives_the_same_bytes_on_one_thread_and_on_many) {
    // Two projects, not one built twice: the second build of one project would find nothing
    // changed and convert nothing, and so would prove nothing about threads.
    sample_project one, many;
    ASSERT_EQ(one.run({"--jobs=1"}).status, 0);
    ASSERT_EQ(many.run({"--jobs=8"}).status, 0);
    EXPECT_EQ(list_differences(one.outputs(), many.outputs()), "");
}

TEST(vardel_build, removes_the_files_of_an_asset_taken_out) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    ASSERT_TRUE(fs::exists(p.out() / "hero.c"));
    fs::remove(p.root() / "sprites/hero.bmp");
    std::string toml(sample_toml);
    // Both rounds seek the same text. The first alters the list of screen level, so the second
    // finds the one of screen map. The 9 is the length of the text replaced. A list that still
    // named hero would have the build refused, as a name that is neither group nor asset.
    for (const char* shown : {", \"hero\"]", ", \"hero\"]"}) toml.replace(toml.find(shown), 9, "]");
    write_text(p.root() / "vardel.toml", toml);
    const build_outcome r = p.run();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(fs::exists(p.out() / "hero.c"));
    EXPECT_FALSE(fs::exists(p.out() / "hero.h"));
    EXPECT_TRUE(fs::exists(p.out() / "sky.c"));
}

TEST(vardel_build, leaves_the_index_newer_than_every_input) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    const fs::path picture = p.root() / "hud.bmp";
    // As after `touch`, or a checkout: the picture newer than the index, its bytes the same.
    fs::last_write_time(p.out() / "graphics.h",
                        fs::last_write_time(picture) - std::chrono::seconds(5));
    const build_outcome r = p.run();
    // The one file written is the index. Its own bytes have not changed either, so this write
    // serves its time alone.
    EXPECT_NE(r.output.find("0 converted, 4 unchanged; 1 files written"), std::string::npos)
        << r.output;
    EXPECT_GE(fs::last_write_time(p.out() / "graphics.h"), fs::last_write_time(picture));
}

// Each row: a change to the sample project, and the one message of the build, which writes nothing.
struct refusal_case {
    // The first place in sample_toml where `replace` stands is exchanged for `with`, so `replace`
    // has to occur there and its first occurrence has to be the one meant.
    std::string replace, with; // in the project file
    // The whole output of the build, with the project's root taken out of its paths.
    std::string message;
};

const std::vector<refusal_case> refusals = {
    {"pal_cnt = 3", "pal_cnt = 6",
     "Group hud needs 6 background palette banks, and at most 5 lie free together (banks "
     "10-14) beside level, reserved banks: give it pal_cnt 5, or show it in a screen with fewer "
     "groups\n"},
    {"pal_cnt = 3", "pal_cnt = 3\nrefin = true",
     "vardel.toml:16: unknown key \"refin\" in [[asset]]; did you mean refine?\n"},
    {"pal_cnt = 3", "pal_cnt = 3\nbright = true",
     "vardel.toml:16: unknown key \"bright\" in [[asset]]\n"},
    {"pal_cnt = 3", "pal_cnt = \"3\"", "vardel.toml:15: pal_cnt takes a whole number\n"},
    {"pal_cnt = 3", "pal_cnt = 3\nfirst-tile = 4",
     "vardel.toml:16: first-tile is the plan's to choose: give a group banks = [first, count] or "
     "tiles = [first, count]\n"},
    {"path = \"hud.bmp\"", "path = \"hat.bmp\"", "vardel.toml:13: no picture hat.bmp\n"},
    {"\"hud\", \"hero\"]", "\"hub\", \"hero\"]",
     "vardel.toml:25: screen level shows hub, which is neither a group nor an asset\n"},
    {"kind = \"affine\"", "kind = \"affin\"",
     "worldmap.bmp: kind takes background, affine, sprites or bitmap, not \"affin\"\n"},
    {"pal_cnt = 3", "pal_cnt = 3\ndither = \"blue\"",
     "hud.bmp: --dither takes diffusion, ordered or none\n"},
    {"path = \"bg/hills.bmp\"\ngroup = \"level\"",
     "path = \"bg/hills.bmp\"\ngroup = \"level\"\nrefine = true",
     "Group level converts its pictures together, so they take the same options: bg/sky.bmp has "
     "-d --format=c --map=screenblocks 10 0, bg/hills.bmp has -d --format=c --map=screenblocks "
     "--refine 10 0\n"},
    {"[group.level]", "[group.levels]", "vardel.toml:11: group levels holds no asset\n"},
    {"sprites = \"16x16\"", "sprites = \"16x24\"",
     "sprites/hero.bmp: Bad shape for --sprites: \"16x24\" (the GBA's objects: 8x8, 16x16, "
     "32x32, 64x64, 16x8, 32x8, 32x16, 64x32, 8x16, 8x32, 16x32, 32x64)\n"},
    {"output = \"out\"", "output = \"out\"\n[[asset]]\npath = \"bg/*.bmp\"\nname = \"x\"",
     "vardel.toml:3: name takes one picture: not with a pattern\n"},
    {"path = \"hud.bmp\"", "path = \"hud.bmp\"\nname = \"graphics\"",
     "The asset hud.bmp would write graphics.h, the index header: give it another name, or the "
     "index another\n"},
    {"path = \"hud.bmp\"", "path = \"hud.bmp\"\nname = \"sky\"",
     "Two assets named sky: bg/sky.bmp and hud.bmp (give one a name of its own)\n"},
    {"pal_cnt = 10", "pal_cnt = 10\nbanks = [0, 8]",
     "Group level needs 10 background palette banks in its banks 0-7, and at most 8 lie free "
     "together (banks 0-7): give it pal_cnt 8, or show it in a screen with fewer groups\n"},
    {"[screen.level]", "[screen.level]\nshow = 3\n[screen.x]",
     "vardel.toml:26: show takes a list of group or asset names\n"},
    {"output = \"out\"", "output = \"out\"\noutput = \"x\"",
     "vardel.toml:3: Error while parsing key-value pair: cannot redefine existing string "
     "'output'\n"},
};

TEST(vardel_build, refuses_with_one_message_and_writes_nothing) {
    for (const refusal_case& c : refusals) {
        SCOPED_TRACE(c.with);
        std::string toml(sample_toml);
        // Stops at a row whose text the sample no longer holds; replace() would otherwise throw
        // out_of_range at npos.
        ASSERT_NE(toml.find(c.replace), std::string::npos);
        toml.replace(toml.find(c.replace), c.replace.size(), c.with);
        sample_project p(toml);
        const build_outcome r = p.run();
        EXPECT_EQ(r.status, 1);
        std::string message = r.output;
        const std::string root = p.root().string() + "/";
        for (std::size_t at; (at = message.find(root)) != std::string::npos;)
            message.erase(at, root.size());
        // Equal as a whole, not just found within: a second message or a line of progress would
        // fail the row.
        EXPECT_EQ(message, c.message);
        // The output folder itself must be missing, so a refusal has to come before the build
        // creates anything.
        EXPECT_FALSE(fs::exists(p.out()));
    }
}

// The same refusal as a HUD of 6 banks gets in a new project, here over the outputs of an earlier
// build: they must keep their names and bytes, with none removed or half replaced.
TEST(vardel_build, refuses_what_does_not_fit_where_old_outputs_stay_as_they_were) {
    sample_project p;
    ASSERT_EQ(p.run().status, 0);
    const auto before = p.outputs();
    std::string toml(sample_toml);
    toml.replace(toml.find("pal_cnt = 3"), 11, "pal_cnt = 6");
    write_text(p.root() / "vardel.toml", toml);
    EXPECT_EQ(p.run().status, 1);
    EXPECT_EQ(list_differences(p.outputs(), before), "");
}

// Without a project file: every picture below the folder, each by its side file where it has one.
TEST(vardel_build, takes_a_folders_pictures_by_their_side_files) {
    test::temp_dir dir;
    // The pattern (x + y) % 5 uses each of the table's 5 colors, and the same picture serves as
    // the ship and as the palette alone.
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) indices.push_back(static_cast<std::uint8_t>((x + y) % 5));
    const std::vector<test::rgb8> table = {
        {255, 0, 255}, {0, 0, 0}, {0, 128, 0}, {0, 0, 255}, {255, 255, 255}};
    write_picture(dir.path / "graphics/ship.bmp", test::encode_bmp8(16, 32, indices, table));
    // A height of 16 in a picture 16 wide and 32 high makes two sprites of 16x16, which the
    // command line below names as --sprites=16x16.
    write_text(dir.path / "graphics/ship.json", R"({"type": "sprite", "height": 16})");
    write_picture(dir.path / "graphics/brin.bmp",
                  test::encode_bmp24(test::noise_picture(32, 32, 1)));
    write_text(dir.path / "graphics/brin.grit", "-gt -gB4 -mR4 -mLs\n");
    write_picture(dir.path / "graphics/palette.bmp", test::encode_bmp8(16, 32, indices, table));
    write_text(dir.path / "graphics/palette.json", R"({"type": "sprite_palette"})");
    write_picture(dir.path / "graphics/plain.bmp",
                  test::encode_bmp24(test::noise_picture(16, 16, 2)));
    const build_outcome r = build({(dir.path / "graphics").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // Four pictures give three assets: palette.bmp is marked by its side file as a palette alone,
    // so it is skipped and counted in a message of its own.
    EXPECT_NE(r.output.find("3 assets in 3 groups, 3 converted"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("skipped 1 palettes alone"), std::string::npos) << r.output;
    std::ifstream in(dir.path / "graphics/build/vardel/vardel-plan.json");
    const json plan = json::parse(in);
    std::map<std::string, std::string> commands;
    for (const json& g : plan.at("groups")) {
        std::string text;
        // Words that begin with the test's folder, the paths of pictures and outputs, are left
        // out, as they differ from run to run. Each word kept is followed by a space, so the
        // expected texts end in one.
        for (const std::string& w : command_of(g))
            if (!w.starts_with(dir.path.string())) text += w + " ";
        commands[g.at("name")] = text;
    }
    // A table of 256 colors: butano takes it for 8 bits.
    EXPECT_EQ(commands["ship"], "-r --format=c --sprites=16x16 --refine --transparent=FF00FF "
                                "--first-palette=0 --first-tile=0 1 256 ");
    EXPECT_EQ(commands["brin"], "-d --format=c --map=screenblocks --refine --first-palette=0 "
                                "--first-tile=0 1 0 ");
    // Without a side file a picture gets the options shown here: 16 palettes and no --refine,
    // where brin's side file led to 1 palette and --refine.
    EXPECT_EQ(commands["plain"], "-d --format=c --map=screenblocks --first-palette=0 "
                                 "--first-tile=0 16 0 ");
}

TEST(vardel_build, says_how_it_is_called) {
    EXPECT_EQ(build({"--help"}).status, 0);
    EXPECT_EQ(build({"--jobs=0"}).output,
              "vardel build: --jobs takes a number from 1 to 256, not \"0\"\n");
    EXPECT_EQ(build({"--fast"}).output,
              "vardel build: unknown option --fast (vardel build --help lists them)\n");
    // Neither folder exists, and still the message is about their number: the arguments are
    // checked before any folder is looked for.
    EXPECT_EQ(build({"a", "b"}).output, "vardel build: one folder at most, not b too\n");
    EXPECT_EQ(build({"/no/such/folder"}).output, "No such folder: /no/such/folder\n");
}

} // namespace
} // namespace vardel

namespace vardel {
namespace {

// A bitmap is the 8-bit preview: written, planned in no memory, named in the index by its group.
TEST(vardel_build, writes_a_bitmap_as_its_preview_and_places_it_nowhere) {
    test::temp_dir dir;
    write_text(
        dir.path / "vardel.toml",
        "output = \"out\"\n[[asset]]\npath = \"title.bmp\"\nkind = \"bitmap\"\npal_cnt = 4\n");
    write_picture(dir.path / "title.bmp", test::encode_bmp24(test::noise_picture(32, 16, 4)));
    const build_outcome r = build({dir.path.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // The same conversion by the command line, with 4 palettes as in the project file and both
    // first places 0, written as cli.bmp for comparison.
    const test::run_outcome cli =
        test::run_in_process({"--first-palette=0", "--first-tile=0", "4", "0",
                              (dir.path / "title.bmp").string(), (dir / "cli")});
    ASSERT_EQ(cli.status, 0) << cli.output;
    EXPECT_TRUE(test::read_file(dir.path / "out/title.bmp") == test::read_file(dir / "cli.bmp"));
    std::ifstream in(dir.path / "out/vardel-plan.json");
    const json plan = json::parse(in);
    EXPECT_EQ(plan.at("assets").at(0).at("memory"), "none");
    EXPECT_FALSE(plan.at("assets").at(0).contains("banks"));
    const std::vector<std::uint8_t> index = test::read_file(dir.path / "out/graphics.h");
    const std::string text(index.begin(), index.end());
    // The group is all the index says of a bitmap's place. No bank is defined for it, and as it is
    // the project's only asset, the index has no #include at all.
    EXPECT_NE(text.find("#define titleGroup 0"), std::string::npos);
    EXPECT_EQ(text.find("titleBank"), std::string::npos);
    EXPECT_EQ(text.find("#include"), std::string::npos);
}

TEST(vardel_build, builds_a_folder_without_pictures_as_an_empty_project) {
    test::temp_dir dir;
    // No pictures is not an error: the build succeeds and still writes the index, so a program
    // that includes graphics.h finds it before the first picture is drawn.
    const build_outcome r = build({dir.path.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0 assets in 0 groups, 0 converted, 0 unchanged"), std::string::npos)
        << r.output;
    EXPECT_TRUE(fs::exists(dir.path / "build/vardel/graphics.h"));
}

} // namespace
} // namespace vardel
