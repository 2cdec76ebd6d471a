// A project of 300 assets built by `vardel build`: cold, warm and after one change.
#include "bench.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

// The counts depend on one another: screen z shows sheets 2z and 2z + 1 and map z, so sheets must
// be at least twice screens and maps at least screens. Screen 39 takes sheets 78 and 79, the last
// two.
constexpr int levels = 40, sheets = 80, maps = 60, screens = 40;
constexpr int assets = levels * 3 + sheets + maps + screens; // 300

// Places in photo512 and the other pictures that the assets are cut from, spread over them.
int spread(int i, int step, int room) { return (i * step) % (room + 1) / 8 * 8; }

// Writes the pictures and vardel.toml of the project into `dir`; false when a picture cannot be
// made. `variant` changes the first level's first layer.
bool write_project(const fs::path& dir, const fs::path& bundled, int variant) {
    const fs::path photo = bundled / "photo512.bmp", art = bundled / "pixelart8.bmp",
                   screen = bundled / "screen24.bmp", odd = bundled / "odd_size.bmp";
    std::ostringstream toml;
    toml << "output = \"out\"\n[reserve]\nbg_banks = [15]\n";
    // Reports a picture that came back empty as a failure. The callers write add(...) && ok in
    // that order, so the remaining files are still written after one fails.
    const auto add = [&](const std::string& path, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories((dir / path).parent_path());
        write_file(dir / path, bytes);
        return !bytes.empty();
    };
    bool ok = true;
    for (int l = 0; l < levels; ++l) {
        for (int layer = 0; layer < 3; ++layer) {
            // i only chooses where the layer is cut; the path does not depend on it. For variant 1
            // the first layer gets i = 100 and moves from (0, 0) to (144, 208): 4000 % 385 is 150,
            // rounded down to 144, and 5600 % 385 is 210, rounded down to 208.
            const int i = 3 * l + layer + (l == 0 && layer == 0 ? 100 * variant : 0);
            const std::string path =
                "levels/level" + std::to_string(l) + "_" + std::to_string(layer) + ".bmp";
            // The room is the source's size less the cut's: 384 + 128 = 512 for the photo, 112 +
            // 128 = 240 and 32 + 128 = 160 for the art. The three layers of a level share one
            // group, so they are converted together.
            ok = add(path, encode_cropped_bitmap(layer == 2 ? art : photo,
                                                 spread(i, 40, layer == 2 ? 112 : 384),
                                                 spread(i, 56, layer == 2 ? 32 : 384), 128, 128)) &&
                 ok;
            toml << "[[asset]]\npath = \"" << path << "\"\ngroup = \"level" << l << "\"\n";
        }
        toml << "[group.level" << l << "]\npal_cnt = 6\nrefine = true\n";
    }
    for (int s = 0; s < sheets; ++s)
        ok = add("sprites/sheet" + std::to_string(s) + ".bmp",
                 encode_cropped_bitmap(photo, spread(s, 72, 448), spread(s, 24, 480), 64, 32)) &&
             ok;
    toml << "[folder.\"sprites\"]\nkind = \"sprites\"\nsprites = \"32x32\"\npal_cnt = 2\n";
    // Odd maps are cut from the art and even ones from the screen picture; 176 + 64 and 96 + 64
    // keep both within 240 by 160.
    for (int m = 0; m < maps; ++m)
        ok = add("maps/map" + std::to_string(m) + ".bmp",
                 encode_cropped_bitmap(m % 2 ? art : screen, spread(m, 24, 176), spread(m, 16, 96),
                                       64, 64)) &&
             ok;
    toml << "[folder.\"maps\"]\nkind = \"affine\"\npal_cnt = 2\npal_size = 0\n";
    // With a step and room of 8 the offset is 8 when b % 9 is 1 and otherwise 0.
    for (int b = 0; b < screens; ++b)
        ok = add("screens/screen" + std::to_string(b) + ".bmp",
                 encode_cropped_bitmap(b % 2 ? odd : photo, spread(b, 8, 8), spread(b, 8, 8), 240,
                                       160)) &&
             ok;
    toml << "[folder.\"screens\"]\npal_cnt = 4\n";
    for (int z = 0; z < screens; ++z)
        toml << "[screen.s" << z << "]\nshow = [\"level" << z % levels << "\", \"sheet" << 2 * z
             << "\", \"sheet" << 2 * z + 1 << "\", \"map" << z << "\"]\n";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // build reads it.
    std::ofstream(dir / "vardel.toml") << toml.str();
    return ok;
}

// status is what std::system returned, 0 for success; -1 stands until a build has run.
struct build_run {
    double ms = 0;
    int status = -1;
    std::string summary;
};

build_run run_build_process(const bench_setup& setup, const fs::path& dir,
                            const std::string& jobs) {
    const fs::path log = dir / "build.log";
    // jobs may be empty, which leaves the program to its default. Errors go to the same log as the
    // output, so the first line of a failed build can serve as its summary.
    const std::string command = setup.program + " build --quiet " + jobs + " " + dir.string() +
                                " > " + log.string() + " 2>&1";
    // The time includes starting the shell and the process, not only the work of the build.
    const auto start = std::chrono::steady_clock::now();
    build_run r;
    r.status = std::system(command.c_str());
    r.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(log);
    std::getline(in, r.summary);
    // The names of the groups converted, where it says them.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("  converted: ")) r.summary += "; " + line.substr(2);
    return r;
}

// The outputs but the cache and the plan (which name the project's own paths), by name.
std::map<std::string, std::vector<std::uint8_t>> read_outputs(const fs::path& out) {
    // Keyed by file name, so two folders compare equal whatever order the file system lists them
    // in. Subfolders are not entered.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const fs::directory_entry& e : fs::directory_iterator(out))
        if (e.is_regular_file() && e.path().filename() != "vardel-plan.json")
            files[e.path().filename().string()] = read_file(e.path());
    return files;
}

// Hands ok back so that a check can be combined with the others, and prints only on failure.
bool check(bool ok, const std::string& what) {
    if (!ok) std::cerr << "project: " << what << "\n";
    return ok;
}

} // namespace

bool print_project_report(const fs::path& bundled, const bench_setup& setup) {
    // The second project holds the changed picture from the start. It is built once, at the end,
    // as the reference for the changed build.
    const fs::path dir = setup.work / "project", other = setup.work / "project_cold";
    if (!check(write_project(dir, bundled, 0) && write_project(other, bundled, 1),
               "cannot make the pictures"))
        return false;
    std::cout << "\nvardel build, a project of " << assets << " assets (" << levels
              << " levels of 3 layers sharing refined palettes and tiles, " << sheets
              << " sprite sheets, " << maps << " affine maps, " << screens << " screens), in "
              << screens << " screens:\n\n| build | ms | summary |\n|---|---|---|\n";
    bool ok = true;
    const auto row = [&](const std::string& what, const build_run& r) {
        std::cout << "| " << what << " | " << format_ms(r.ms) << " | " << r.summary << " |\n";
        ok = check(r.status == 0, what + " failed: " + r.summary) && ok;
    };
    const build_run one = run_build_process(setup, dir, "--jobs=1");
    row("cold, one group at a time", one);
    const auto cold_bytes = read_outputs(dir / "out");
    // The whole output folder goes, so the next build starts cold again; the bytes to compare with
    // were read before this.
    fs::remove_all(dir / "out");
    const build_run cold = run_build_process(setup, dir, "");
    row("cold, on the free cores", cold);
    ok = check(read_outputs(dir / "out") == cold_bytes, "one thread and many differ") && ok;
    std::vector<double> warm_ms;
    build_run warm;
    // Only the time is the median of the five; status and summary are those of the last run.
    for (int i = 0; i < 5; ++i) {
        warm = run_build_process(setup, dir, "");
        warm_ms.push_back(warm.ms);
    }
    std::sort(warm_ms.begin(), warm_ms.end());
    // Index 2 of five sorted times is the middle one: of 5, 6, 7, 9 and 30 ms it is 7, so one slow
    // run does not count.
    warm.ms = warm_ms[2];
    row("warm, nothing changed (median of 5)", warm);
    // The leading space matters: without it \"10 converted,\" would match as well.
    ok = check(warm.summary.find(" 0 converted,") != std::string::npos, "a warm build converted") &&
         ok;
    // One layer of the first level changes: that level alone is converted again.
    write_project(dir, bundled, 1);
    // Every file has just been written again, but only level0_0.bmp with other bytes. Exactly one
    // conversion is expected, so a build that went by file times alone would fail the check.
    const build_run changed = run_build_process(setup, dir, "");
    row("one picture changed", changed);
    ok = check(changed.summary.find(" 1 converted,") != std::string::npos,
               "a change converted more than its group") &&
         ok;
    // Both projects now hold the same pictures under the same relative paths, so equal outputs
    // show that the rebuild left nothing stale behind.
    const build_run reference = run_build_process(setup, other, "");
    ok = check(reference.status == 0 && read_outputs(dir / "out") == read_outputs(other / "out"),
               "the changed build differs from a cold build") &&
         ok;
    return ok;
}

} // namespace vardel::bench
