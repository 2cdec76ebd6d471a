// The benchmark: every stage of a conversion, and the program as a whole, on photographs and
// noise at three sizes, beside the stages as first written where those finish in good time.
// After it, what LZ77 makes of the tiles and maps, and the picture quality that --refine reaches
// and its cost, with pixel art kept exact, the tiles ordered dithering keeps and tile budgets,
// and the frames of sprite sheets, and each other console's picture at its levels (against
// tiledpalettequant's figures where it has the layout); --quality prints only the quality,
// --pixel-art, --sprites and --targets only their parts of it, --encoding only the LZ77 report,
// --project only the times of vardel build on a project of 300 assets.
// The pictures are those bundled for the tests and pictures made here; --images DIR adds the
// pictures of DIR, and its photo1024.bmp and photo2048.bmp replace photo512 enlarged; its
// photo4000.bmp adds the tile budget's 4000x4000 target. --speed-targets prints only the
// figures of speed and memory beside their targets (the whole run prints them after the
// timing table).
// --under-load times photo2048 on a busy machine instead.
// Usage: vardel_bench [--images DIR] [--literal-all] [--only TEXT]
//                     [--quality | --pixel-art | --sprites | --targets | --encoding |
//                      --project | --speed-targets]
//        [--under-load]
#include "bench.h"
#include "bitmap/bitmap.h"
#include "raw/raw.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string_view>
#include <unistd.h>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

struct picture {
    std::string name;
    fs::path file;
    int width = 0;
    int height = 0;
    bool literal = false; // also run the stages as first written
};

bool same_picture(const converted_picture& a, const converted_picture& b) {
    return a.tiles_x == b.tiles_x && a.tiles_y == b.tiles_y &&
           a.tiles.groups.tile_groups == b.tiles.groups.tile_groups &&
           a.tiles.groups.palette_set == b.tiles.groups.palette_set &&
           a.tiles.index_tiles == b.tiles.index_tiles;
}

bool same_files(const fs::path& a, const fs::path& b) { return read_file(a) == read_file(b); }

// Milliseconds with three significant digits, and the literal stages' time as a multiple of it.
std::string ms_with_ratio(double fast, double literal) {
    std::string text = format_ms(fast);
    if (literal > 0) text += format(" (×%.0f)", literal / fast);
    return text;
}

int runs_for(const picture& p, int small, int large) {
    return runs_for_pixels(p.width * p.height, small, large);
}

struct case_result {
    double run_ms = 0;
    double process_ms = 0;
};

bool run_case(const picture& p, run_mode mode, const bench_setup& setup,
              std::map<std::string, case_result>& results) {
    const fs::path& work = setup.work;
    const std::string mode_text =
        std::to_string(mode.pal_cnt) + " " + std::to_string(mode.pal_size);
    const std::string base = (work / "stages").string();
    // The result first: the same as the stages as first written, where they run.
    const stage_run fast = run_stages(p.file.string(), mode, stages::fast, base);
    stage_times literal{};
    if (p.literal) {
        const stage_run slow =
            run_stages(p.file.string(), mode, stages::literal, base + "_literal");
        if (!same_picture(fast.result, slow.result)) {
            std::cerr << p.name << " " << mode_text
                      << ": differs from the stages as first written\n";
            return false;
        }
        literal = slow.ms;
    }
    // The program as a whole, before the stages' own runs fill the disk's queue with writes.
    process_times process[2];
    for (const bool raw : {false, true}) {
        std::vector<std::string> args;
        if (raw) args.push_back("-r");
        args.insert(args.end(), {std::to_string(mode.pal_cnt), std::to_string(mode.pal_size),
                                 p.file.string(), (work / "process").string()});
        process[raw] = time_process(setup.benchmark, setup.program, args, runs_for(p, 31, 7));
        const bool same = raw ? same_files(work / "process.gfx", base + "_raw.gfx") &&
                                    same_files(work / "process.map", base + "_raw.map") &&
                                    same_files(work / "process.pal", base + "_raw.pal")
                              : same_files(work / "process.bmp", base + "_bmp.bmp");
        if (!process[raw].ok || !same) {
            std::cerr << p.name << " " << mode_text << ": the program's output differs\n";
            return false;
        }
    }
    const stage_times ms =
        median_stage_times(p.file.string(), mode, stages::fast, base, runs_for(p, 15, 5));
    const double megapixels = p.width * p.height / 1e6;
    const double picture_mb = 3.0 * p.width * p.height / (1024.0 * 1024.0); // as 24-bit pixels
    for (const bool raw : {false, true}) {
        const double run = ms.run(raw);
        const double literal_run = p.literal ? literal.run(raw) : 0;
        // Reading, cutting and writing run the same code in both; the ratios are for the rest.
        std::cout << "| " << p.name << " | " << (raw ? "-r " : "") << mode_text << " | "
                  << ms_with_ratio(ms.read, 0) << " | " << ms_with_ratio(ms.cut, 0) << " | "
                  << ms_with_ratio(ms.group, literal.group) << " | "
                  << ms_with_ratio(ms.palettes, literal.palettes) << " | "
                  << ms_with_ratio(ms.dither, literal.dither) << " | "
                  << ms_with_ratio(raw ? ms.write_raw : ms.write_bmp, 0) << " | "
                  << ms_with_ratio(run, literal_run) << " | "
                  << format("%.1f", megapixels / (run / 1000)) << " | "
                  << ms_with_ratio(process[raw].median_ms, 0) << " | "
                  << format("%.1f", process[raw].peak_mb)
                  << format(" (%.1f×)",
                            std::max(0.0, process[raw].peak_mb - setup.own_mb) / picture_mb)
                  << " |" << std::endl;
        results[p.name + (raw ? " -r " : " ") + mode_text] = {run, process[raw].median_ms};
    }
    return true;
}

void print_scaling(const std::map<std::string, case_result>& results) {
    std::cout << "\nFour times the pixels, 1024x1024 to 2048x2048 (time ratio, run / process):\n\n";
    for (const char* kind : {"photo", "noise"}) {
        for (const char* mode : {" 16 0", " 1 256", " 4 16", " -r 16 0", " -r 1 256", " -r 4 16"}) {
            const auto small = results.find(std::string(kind) + " 1024x1024" + mode);
            const auto large = results.find(std::string(kind) + " 2048x2048" + mode);
            if (small == results.end() || large == results.end()) continue;
            std::cout << "- " << kind << mode << ": "
                      << format("×%.2f", large->second.run_ms / small->second.run_ms) << " / "
                      << format("×%.2f", large->second.process_ms / small->second.process_ms)
                      << "\n";
        }
    }
}

struct options {
    fs::path bundled = VARDEL_IMAGES_DIR; // the pictures that the tests use too
    fs::path images;                      // --images: more pictures, the large photographs
    bool literal_all = false;
    std::string only;                // run only the pictures whose name holds this text
    bool quality_only = false;       // skip the timing report
    bool encoding_only = false;      // only the LZ77 report
    bool pixel_art_only = false;     // only the pixel art and tile budget rows
    bool sprites_only = false;       // only the sprite sheets' rows
    bool targets_only = false;       // only the other consoles' rows
    bool project_only = false;       // only vardel build
    bool speed_targets_only = false; // only the figures of speed and memory beside their targets
    bool under_load = false;         // only the report on a busy machine
};

// The photograph of `size` x `size` pixels from --images, or else photo512 enlarged to it.
picture large_photo(const options& o, const bench_setup& setup, int size, bool literal) {
    const std::string name = "photo" + std::to_string(size);
    const std::string label = "photo " + std::to_string(size) + "x" + std::to_string(size);
    if (!o.images.empty() && fs::exists(o.images / (name + ".bmp")))
        return {label, o.images / (name + ".bmp"), size, size, literal};
    const fs::path file = setup.work / (name + ".bmp");
    write_file(file, encode_enlarged_bitmap(o.bundled / "photo512.bmp", size / 512));
    return {label, file, size, size, literal};
}

bool print_timing_report(const options& o, const bench_setup& setup) {
    const fs::path& work = setup.work;
    std::vector<picture> pictures{{"photo 240x160", o.bundled / "screen24.bmp", 240, 160, true},
                                  large_photo(o, setup, 1024, true),
                                  large_photo(o, setup, 2048, o.literal_all)};
    // Random noise at 240x160; every 6-bit color, equally often, at the larger sizes. The stages
    // as first written would take hours on those: their reducer's cost grows with the square of
    // the distinct colors.
    for (const auto& [name, width, height, literal] :
         {std::tuple{"noise 240x160", 240, 160, true},
          std::tuple{"noise 1024x1024", 1024, 1024, false},
          std::tuple{"noise 2048x2048", 2048, 2048, false}}) {
        const fs::path file = work / ("noise" + std::to_string(width) + ".bmp");
        write_file(file, encode_noise_bitmap(width, height, width == height, 2024));
        pictures.push_back({name, file, width, height, literal});
    }

    for (std::size_t i = 1; i < 3; ++i) // where the large photographs come from
        if (pictures[i].file.parent_path() == work)
            std::cout << pictures[i].name << ": photo512.bmp enlarged " << pictures[i].width / 512
                      << " times (--images DIR takes " << pictures[i].file.filename().string()
                      << " from DIR).\n\n";
    std::cout << "Milliseconds per stage, the median of several runs; (×N): the stages as first "
                 "written took N times as long. Process: the program as a whole, started afresh "
                 "each run; peak: its largest resident size in MB, and what it holds beyond its "
                 "own "
              << format("%.1f", setup.own_mb)
              << " MB as a multiple of the picture's 24-bit pixels.\n\n"
              << "| picture | mode | read | cut | group | palettes | dither | write | run | MP/s | "
                 "process | peak MB |\n"
              << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    std::map<std::string, case_result> results;
    bool ok = true;
    for (const picture& p : pictures)
        if (p.name.find(o.only) != std::string::npos)
            for (const run_mode mode : {run_mode{16, 0}, run_mode{1, 256}, run_mode{4, 16}})
                ok = run_case(p, mode, setup, results) && ok;
    print_scaling(results);
    return ok;
}

// The bundled pictures, from the GBA's screen size to 512x512, two gradients made here, then
// every other picture of --images by name (photo1024 and photo2048 where they are).
std::vector<quality_picture> find_quality_pictures(const options& o, const bench_setup& setup) {
    const std::vector<std::string> bundled{"screen24", "odd_size", "photo512", "pixelart8",
                                           "screen8"};
    std::vector<quality_picture> pictures;
    for (const std::string& name : bundled) pictures.push_back({name, o.bundled / (name + ".bmp")});
    for (const auto& [name, kind] : {std::pair{"gradient_hue", gradient::hue},
                                     std::pair{"gradient_corners", gradient::corners}}) {
        const fs::path file = setup.work / (std::string(name) + ".bmp");
        write_file(file, encode_gradient_bitmap(kind));
        pictures.push_back({name, file});
    }
    std::vector<quality_picture> more;
    if (!o.images.empty())
        for (const fs::directory_entry& e : fs::directory_iterator(o.images)) {
            const std::string name = e.path().stem().string(), kind = e.path().extension();
            // photo4000 serves the tile budget's target alone: --refine would take minutes.
            if ((kind == ".bmp" || kind == ".png") && e.is_regular_file() &&
                std::find(bundled.begin(), bundled.end(), name) == bundled.end() &&
                name != "photo4000")
                more.push_back({name, e.path()});
        }
    std::sort(more.begin(), more.end(),
              [](const quality_picture& a, const quality_picture& b) { return a.name < b.name; });
    pictures.insert(pictures.end(), more.begin(), more.end());
    std::erase_if(pictures, [&](const quality_picture& p) {
        return p.name.find(o.only) == std::string::npos;
    });
    return pictures;
}

} // namespace

int run_benchmark(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--time-runs")
        return time_runs_for_parent(argc - 2, argv + 2);
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--images" && i + 1 < argc) {
            o.images = argv[++i];
            if (!fs::is_directory(o.images)) {
                std::cerr << "no folder " << o.images << "\n";
                return 2;
            }
        } else if (arg == "--literal-all")
            o.literal_all = true;
        else if (arg == "--only" && i + 1 < argc)
            o.only = argv[++i];
        else if (arg == "--quality")
            o.quality_only = true;
        else if (arg == "--under-load")
            o.under_load = true;
        else if (arg == "--encoding")
            o.encoding_only = true;
        else if (arg == "--pixel-art")
            o.pixel_art_only = true;
        else if (arg == "--sprites")
            o.sprites_only = true;
        else if (arg == "--targets")
            o.targets_only = true;
        else if (arg == "--project")
            o.project_only = true;
        else if (arg == "--speed-targets")
            o.speed_targets_only = true;
        else {
            std::cerr << "usage: vardel_bench [--images DIR] [--literal-all] [--only TEXT] "
                         "[--quality | --pixel-art | --sprites | --targets | --encoding | "
                         "--project | --speed-targets] "
                         "[--under-load]\n";
            return 2;
        }
    }
    bench_setup setup{fs::temp_directory_path() / ("vardel_bench_" + std::to_string(getpid())),
                      fs::read_symlink("/proc/self/exe").string(), VARDEL_EXECUTABLE};
    setup.own_mb = time_process(setup.benchmark, setup.program, {}, 3).peak_mb;
    fs::create_directories(setup.work);
    bool ok = true;
    if (o.under_load) {
        ok = print_load_report(large_photo(o, setup, 2048, false).file, setup, 5);
    } else {
        const std::vector<quality_picture> pictures = find_quality_pictures(o, setup);
        const bool one_report = o.quality_only || o.encoding_only || o.pixel_art_only ||
                                o.sprites_only || o.targets_only || o.project_only ||
                                o.speed_targets_only;
        ok = one_report || print_timing_report(o, setup);
        if (!one_report || o.speed_targets_only) {
            const fs::path photo4000 = o.images / "photo4000.bmp";
            ok = print_speed_targets(large_photo(o, setup, 2048, false).file,
                                     !o.images.empty() && fs::exists(photo4000) ? photo4000
                                                                                : fs::path{},
                                     o.bundled / "screen24.bmp", setup) &&
                 ok;
        }
        if (!one_report || o.encoding_only) ok = print_encoding_report(pictures) && ok;
        if (!one_report || o.quality_only) ok = print_quality_report(pictures, setup) && ok;
        if (!one_report || o.quality_only || o.pixel_art_only)
            ok = print_pixel_art_report(pictures, setup) && ok;
        if (!one_report || o.quality_only || o.sprites_only)
            ok = print_sprite_report(o.bundled, setup) && ok;
        if (!one_report || o.quality_only || o.targets_only)
            ok = print_target_report(pictures, setup) && ok;
        if (!one_report || o.project_only) ok = print_project_report(o.bundled, setup) && ok;
    }
    fs::remove_all(setup.work);
    return ok ? 0 : 1;
}

} // namespace vardel::bench

int main(int argc, char** argv) { return vardel::bench::run_benchmark(argc, argv); }
