// Each console's picture quality at its own levels, with and without --refine, and against
// tiledpalettequant in the layouts it has (SNES 8 x 16, Mega Drive 4 x 16, Game Boy Color 8 x 4).
#include "bench.h"
#include "bitmap/bitmap.h"
#include "reference/reference.h"
#include "refine/refine.h"
#include "target/target.h"

#include <cmath>
#include <iostream>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

// A console's layout in the report.
struct console_mode {
    const char* target;
    std::int32_t pal_cnt;
    std::int32_t pal_size;
};

const console_mode console_modes[] = {{"nds", 16, 0}, {"snes", 8, 0}, {"snes", 8, 4}, {"gbc", 8, 4},
                                      {"pce", 16, 0}, {"wsc", 16, 0}, {"md", 4, 0}};

// tiledpalettequant (github.com/rilden/tiledpalettequant, its page of February 2024, worker.js
// run in node 20 by a small driver that seeds its Math.random with 1), measured on 2027-01-02 and
// again later that day in one run (load average 5 on the 15 cores; the same figures: its seeded
// runs repeat), each picture cut to whole tiles first. Every setting of a grid: color 0 unique or
// shared black; dithering off, fast with weights 0.125, 0.25 and 0.5 and patterns diagonal4 and
// diagonal2, and slow with 0.25 and 0.5. Its output is measured with this program's measures at
// the console's levels as it stands, for color 0 unique its own color in every palette, which the
// SNES and the Mega Drive would show as the backdrop: the figures favor it. Its best PSNR and best
// SSIM of the undithered runs and of the dithered ones (each the best setting for that figure:
// off with color 0 unique, and fast 0.125 diagonal2, with color 0 shared for the SNES's
// odd_size, the SNES's screen24 SSIM and the Mega Drive's odd_size), and the seconds of its best
// runs on two cores (off, and fast 0.125 diagonal2), timed in the second run one after the other
// (load average 3 to 6). The palettes of 16 entries are vardel's pal_size 0, as the SNES and the
// Mega Drive show them: 15 colors and slot 0, which shows the backdrop.
struct peer_figures {
    const char* target;
    const char* picture;
    std::int32_t pal_cnt;
    std::int32_t pal_size;
    double psnr_undithered, ssim_undithered, seconds_undithered;
    double psnr_dithered, ssim_dithered, seconds_dithered;
};

const peer_figures peers[] = {
    {"snes", "screen24", 8, 0, 34.58, 0.9123, 2.7, 34.23, 0.9062, 5.1},
    {"snes", "odd_size", 8, 0, 32.20, 0.8938, 3.0, 32.27, 0.8942, 6.0},
    {"snes", "photo512", 8, 0, 33.37, 0.8648, 14.3, 33.52, 0.8558, 34.3},
    {"md", "screen24", 4, 0, 36.55, 0.9701, 0.83, 29.28, 0.8256, 3.2},
    {"md", "odd_size", 4, 0, 31.90, 0.9301, 1.2, 28.88, 0.8501, 3.4},
    {"md", "photo512", 4, 0, 34.51, 0.9401, 5.7, 30.08, 0.8441, 20.4},
    {"gbc", "screen24", 8, 4, 30.73, 0.8229, 1.1, 30.48, 0.8239, 1.7},
    {"gbc", "odd_size", 8, 4, 27.14, 0.7986, 1.2, 27.01, 0.7803, 1.9},
    {"gbc", "photo512", 8, 4, 30.04, 0.7954, 5.9, 30.09, 0.7970, 10.7},
};

// What a preview shows, at `bits` per level: its pixels tile by tile, each level the console's
// level times the 6-bit step (level << (6 - bits)), so that the reference's 5-bit measures,
// which halve 6-bit levels, see the console's levels at their 8-bit step.
bool read_shown(const fs::path& preview, int bits, std::vector<tile_pixels>& shown,
                std::int32_t& tiles_x) {
    bitmap image;
    std::vector<tile_pixels> tiles;
    if (!read_tiles(preview, tiles, image)) return false;
    // The tiles hold 8-bit levels without their two low bits: cut once more to the console's.
    for (tile_pixels& t : tiles)
        for (color6& c : t)
            c = {static_cast<std::uint8_t>(cut_level(c.blue, bits) << (6 - bits)),
                 static_cast<std::uint8_t>(cut_level(c.green, bits) << (6 - bits)),
                 static_cast<std::uint8_t>(cut_level(c.red, bits) << (6 - bits))};
    shown = std::move(tiles);
    tiles_x = image.info_header.biWidth / tile_size;
    return true;
}

struct console_score {
    double psnr = 0, ssim = 0;
};

// The PSNR (a level's step 256 >> bits, peak 255) and SSIM of a preview against the picture at
// the console's levels (console_level); false when the preview cannot be read or does not fit
// the picture.
bool score_preview(std::span<const tile_pixels> picture, const fs::path& preview, int bits,
                   console_score& score) {
    std::vector<tile_pixels> shown, original(picture.begin(), picture.end());
    std::int32_t tiles_x = 0;
    if (!read_shown(preview, bits, shown, tiles_x) || shown.size() != picture.size()) return false;
    std::uint64_t error = 0;
    // The picture at the console's levels that show it best; the preview's levels are the
    // console's already, widened, so their top bits are the levels again.
    for (tile_pixels& t : original)
        for (color6& c : t)
            c = {static_cast<std::uint8_t>(console_level(c.blue, bits) << (6 - bits)),
                 static_cast<std::uint8_t>(console_level(c.green, bits) << (6 - bits)),
                 static_cast<std::uint8_t>(console_level(c.red, bits) << (6 - bits))};
    for (std::size_t t = 0; t < shown.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            for (const auto channel : {&color6::blue, &color6::green, &color6::red}) {
                const int d =
                    (original[t][o].*channel >> (6 - bits)) - (shown[t][o].*channel >> (6 - bits));
                error += static_cast<std::uint64_t>(d * d);
            }
    const double step = 256 >> bits;
    const double pixels = pixels_per_tile * static_cast<double>(shown.size());
    score.psnr = error == 0 ? 99.0
                            : 10 * std::log10(255.0 * 255.0 * 3.0 * pixels /
                                              (step * step * static_cast<double>(error)));
    score.ssim = reference::measure_similarity(original, shown, tiles_x);
    return true;
}

// The program's own measures of the preview, read back as groups and slots (an entry's palette
// is its number / pal_slots), must give the same figures.
std::string check_own_measures(std::span<const tile_pixels> picture, std::int32_t tiles_x,
                               const fs::path& preview, int pal_slots, int bits,
                               const console_score& score) {
    bitmap image;
    std::ostringstream messages;
    if (read_bitmap(preview.string(), image, messages) != 0 || image.info_header.biBitCount != 8)
        return "its preview cannot be read";
    group_palettes groups;
    for (int entry = 0; entry + pal_slots <= color_table_entries; entry += pal_slots) {
        palette p;
        for (int s = 0; s < pal_slots; ++s) {
            const std::uint8_t* c = &image.color_table[4 * static_cast<std::size_t>(entry + s)];
            p.push_back({static_cast<std::uint8_t>(c[0] >> 2), static_cast<std::uint8_t>(c[1] >> 2),
                         static_cast<std::uint8_t>(c[2] >> 2)});
        }
        groups.palette_set.push_back(p);
    }
    const BITMAPINFOHEADER& ih = image.info_header;
    std::vector<tile_indices> index_tiles(picture.size());
    groups.tile_groups.resize(picture.size());
    for (std::size_t t = 0; t < picture.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const std::size_t x = t % static_cast<std::size_t>(tiles_x) * tile_size + o % tile_size,
                              y = t / static_cast<std::size_t>(tiles_x) * tile_size + o / tile_size;
            const int entry = image.pixels[(static_cast<std::size_t>(ih.biHeight) - 1 - y) *
                                               static_cast<std::size_t>(ih.biWidth) +
                                           x];
            groups.tile_groups[t] = static_cast<std::uint8_t>(entry / pal_slots);
            index_tiles[t][o] = static_cast<std::uint8_t>(entry % pal_slots);
        }
    const tiled_picture p{
        picture, {}, tiles_x, static_cast<std::int32_t>(picture.size()) / tiles_x};
    const double own = measure_similarity(p, groups, index_tiles, bits);
    if (std::abs(own - score.ssim) > 1e-9)
        return "its similarity " + format("%.9f", own) + " differs from the one measured here, " +
               format("%.9f", score.ssim);
    const std::uint64_t error = measure_dithered_error(p, groups, index_tiles, bits);
    const double step = 256 >> bits;
    const double psnr = error == 0 ? 99.0
                                   : 10 * std::log10(255.0 * 255.0 * 3.0 * pixels_per_tile *
                                                     static_cast<double>(picture.size()) /
                                                     (step * step * static_cast<double>(error)));
    if (std::abs(psnr - score.psnr) > 1e-9) return "its error differs from the one measured here";
    return {};
}

// One conversion: its score and the program's time (on two cores with `two_cores`).
struct console_run {
    console_score score;
    process_times time;
    process_times two_cores;
};

bool run_console(const quality_picture& p, const std::string& target, std::int32_t pal_cnt,
                 std::int32_t pal_size, const std::vector<std::string>& options,
                 const bench_setup& setup, console_run& run) {
    std::vector<tile_pixels> tile_set;
    bitmap image;
    if (!read_tiles(p.file, tile_set, image)) {
        std::cerr << p.name << ": cannot read " << p.file << "\n";
        return false;
    }
    const console_rules& rules = *find_console(target);
    const fs::path out = setup.work / ("console_" + target);
    std::vector<std::string> args{"--target=" + target};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(),
                {std::to_string(pal_cnt), std::to_string(pal_size), p.file.string(), out.string()});
    const std::int64_t pixels =
        std::int64_t{image.info_header.biWidth} * image.info_header.biHeight;
    const int runs = runs_for_pixels(pixels, 11, 5);
    run.time = time_process(setup.benchmark, setup.program, args, runs);
    run.two_cores = time_process_on_cores(setup, args, runs, 2);
    std::string fault = run.time.ok ? "" : "a run failed";
    if (fault.empty() &&
        !score_preview(tile_set, out.string() + ".bmp", rules.color_bits, run.score))
        fault = "its preview does not show the picture";
    if (fault.empty())
        fault = check_own_measures(tile_set, image.info_header.biWidth / tile_size,
                                   out.string() + ".bmp", slots_for_pal_size(pal_size),
                                   rules.color_bits, run.score);
    if (!fault.empty()) {
        std::cerr << p.name << " --target=" << target << ": " << fault << "\n";
        return false;
    }
    return true;
}

std::string psnr_text(double psnr) { return psnr >= 99 ? "exact" : format("%.2f", psnr); }

bool print_console_rows(const std::vector<quality_picture>& pictures, const bench_setup& setup) {
    std::cout << "\nEach console's picture at its own levels (PSNR with a level's step of 256 >> "
                 "bits to a peak of 255, SSIM of the levels at that step), as its preview shows "
                 "it (slot 0 by the console's rule), without and with --refine; the program as a "
                 "whole in ms, the median of several runs, with --refine also on two cores.\n\n"
              << "| picture | console | mode | bits | PSNR | PSNR --refine | SSIM | SSIM --refine "
                 "| ms | ms --refine | --refine on 2 cores |\n"
              << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    bool ok = true;
    for (const quality_picture& p : pictures)
        for (const console_mode& m : console_modes) {
            console_run plain, refined;
            if (!run_console(p, m.target, m.pal_cnt, m.pal_size, {}, setup, plain) ||
                !run_console(p, m.target, m.pal_cnt, m.pal_size, {"--refine"}, setup, refined)) {
                ok = false;
                continue;
            }
            if (refined.score.psnr < plain.score.psnr || refined.score.ssim < plain.score.ssim) {
                std::cerr << p.name << " --target=" << m.target
                          << ": --refine shows the picture worse\n";
                ok = false;
            }
            std::cout << "| " << p.name << " | " << m.target << " | " << m.pal_cnt << " "
                      << m.pal_size << " | " << find_console(m.target)->color_bits << " | "
                      << psnr_text(plain.score.psnr) << " | " << psnr_text(refined.score.psnr)
                      << " | " << format("%.4f", plain.score.ssim) << " | "
                      << format("%.4f", refined.score.ssim) << " | "
                      << format_ms(plain.time.median_ms) << " | "
                      << format_ms(refined.time.median_ms) << " | "
                      << (refined.two_cores.ok ? format_ms(refined.two_cores.median_ms) : "-")
                      << " |" << std::endl;
        }
    return ok;
}

// One comparison: vardel's figures against the peer's, "yes" where vardel's are at or above
// (PSNR and SSIM) and its time on two cores below.
std::string compare(const console_run& own, double psnr, double ssim, double seconds, bool& above) {
    above = own.score.psnr >= psnr && own.score.ssim >= ssim && own.two_cores.ok &&
            own.two_cores.median_ms < 1000 * seconds;
    return format("%.2f", psnr) + " | " + psnr_text(own.score.psnr) + " | " + format("%.4f", ssim) +
           " | " + format("%.4f", own.score.ssim) + " | " +
           format(seconds < 1 ? "%.2f" : "%.1f", seconds) + " | " +
           format("%.3f", own.two_cores.median_ms / 1000) + " | " + (above ? "yes" : "no");
}

// --refine --dither=none against tiledpalettequant's best undithered runs, --refine against its
// best dithered ones; false where one is below it or slower.
bool print_peer_rows(const std::vector<quality_picture>& pictures, const bench_setup& setup) {
    std::cout << "\nAgainst tiledpalettequant, at the console's levels (its figures of "
                 "2027-01-02, see target_report.cpp): its best undithered runs against --refine "
                 "--dither=none, its best dithered ones against --refine; the seconds on two "
                 "cores.\n\n"
              << "| picture | console | mode | undithered | PSNR tpq | vardel | SSIM tpq | vardel "
                 "| s tpq | s vardel | at or above | dithered | PSNR tpq | vardel | SSIM tpq | "
                 "vardel | s tpq | s vardel | at or above |\n"
              << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    bool ok = true;
    for (const peer_figures& f : peers)
        for (const quality_picture& p : pictures) {
            if (p.name != f.picture) continue;
            console_run undithered, dithered;
            if (!run_console(p, f.target, f.pal_cnt, f.pal_size, {"--refine", "--dither=none"},
                             setup, undithered) ||
                !run_console(p, f.target, f.pal_cnt, f.pal_size, {"--refine"}, setup, dithered)) {
                ok = false;
                continue;
            }
            bool undithered_above = false, dithered_above = false;
            const std::string u = compare(undithered, f.psnr_undithered, f.ssim_undithered,
                                          f.seconds_undithered, undithered_above);
            const std::string d = compare(dithered, f.psnr_dithered, f.ssim_dithered,
                                          f.seconds_dithered, dithered_above);
            std::cout << "| " << p.name << " | " << f.target << " | " << f.pal_cnt << " "
                      << f.pal_size << " | | " << u << " | | " << d << " |" << std::endl;
            // The target of the consoles' work: at or above the peer's best, in less time.
            if (!undithered_above || !dithered_above) {
                std::cerr << p.name << " --target=" << f.target << ": below tiledpalettequant\n";
                ok = false;
            }
        }
    return ok;
}

} // namespace

bool print_target_report(const std::vector<quality_picture>& pictures, const bench_setup& setup) {
    const bool consoles = print_console_rows(pictures, setup);
    return print_peer_rows(pictures, setup) && consoles;
}

} // namespace vardel::bench
