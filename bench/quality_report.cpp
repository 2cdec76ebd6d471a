// How much closer --refine brings what the GBA shows to the picture, and what it costs the
// program as a whole in time and memory.
#include "bench.h"
#include "bitmap/bitmap.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

std::string format_gain(std::uint64_t unrefined, std::uint64_t refined) {
    if (refined == unrefined) return "0.00"; // the unrefined result kept
    if (refined == 0) return "inf";
    return format("%+.2f", 10 * std::log10(static_cast<double>(unrefined) / refined));
}

// What a GBA background shows of the picture: the GBA draws no pixel of slot 0, in 4-bit tiles
// and 8-bit ones, and the backdrop shows there instead, color 0 of the palette memory: palette
// 0's slot 0. The example GBA program's frames on the emulator show exactly this.
std::vector<tile_pixels> show_on_gba(const dithered_picture& d) {
    std::vector<tile_pixels> shown(d.index_tiles.size());
    const color6 backdrop = d.palette_set[0][0];
    for (std::size_t t = 0; t < shown.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const std::uint8_t slot = d.index_tiles[t][o];
            shown[t][o] = slot == 0 ? backdrop : d.palette_set[d.tile_groups[t]][slot];
        }
    return shown;
}

// One picture in one mode, without ([0]) and with ([1]) --refine: the error of the preview, which
// --refine lowers, and of what the GBA shows.
struct quality_row {
    std::size_t tile_count = 0;
    std::uint64_t error[2] = {};
    std::uint64_t gba_error[2] = {};
    process_times process[2];
};

// What is wrong with the program's output file, or nothing: it must hold the picture converted
// here, and its error must be the error measured here.
std::string check_output(const fs::path& output, const dithered_picture& d, run_mode mode,
                         std::span<const tile_pixels> tile_set, std::uint64_t error) {
    const std::vector<std::uint8_t> expected =
        encode_bitmap(d.index_tiles, d.tiles_x, d.tiles_y, d.palette_set,
                      slots_for_pal_size(mode.pal_size), d.tile_groups);
    if (read_file(output) != expected) return "its output differs from the picture converted here";
    bitmap written;
    std::vector<tile_pixels> shown;
    if (!read_tiles(output, shown, written) || shown.size() != tile_set.size() ||
        error_between(tile_set, shown) != error)
        return "its output shows the picture with another error than measured here";
    return {};
}

bool measure_row(const quality_picture& p, run_mode mode, const bench_setup& setup,
                 quality_row& row) {
    bitmap image;
    std::vector<tile_pixels> tile_set;
    if (!read_tiles(p.file, tile_set, image)) {
        std::cerr << p.name << ": cannot read " << p.file << "\n";
        return false;
    }
    row.tile_count = tile_set.size();
    const std::int64_t pixels =
        std::int64_t{image.info_header.biWidth} * image.info_header.biHeight;
    const std::string mode_text =
        std::to_string(mode.pal_cnt) + " " + std::to_string(mode.pal_size);
    for (const bool refine : {false, true}) {
        const fs::path out_base = setup.work / (refine ? "refined" : "unrefined");
        std::vector<std::string> args;
        if (refine) args.push_back("--refine");
        args.insert(args.end(), {std::to_string(mode.pal_cnt), std::to_string(mode.pal_size),
                                 p.file.string(), out_base.string()});
        row.process[refine] =
            time_process(setup.benchmark, setup.program, args, runs_for_pixels(pixels, 31, 7));
        const dithered_picture d =
            convert_picture(bitmap{image}, mode.pal_cnt, mode.pal_size, {.refine = refine});
        row.error[refine] =
            measure_dithered_error(tile_set, {d.tile_groups, d.palette_set}, d.index_tiles);
        row.gba_error[refine] = error_between(tile_set, show_on_gba(d));
        const std::string fault =
            row.process[refine].ok
                ? check_output(out_base.string() + ".bmp", d, mode, tile_set, row.error[refine])
                : "a run failed";
        if (!fault.empty()) {
            std::cerr << p.name << " " << mode_text << ": the program"
                      << (refine ? " with --refine: " : ": ") << fault << "\n";
            return false;
        }
    }
    if (row.error[1] > row.error[0]) {
        std::cerr << p.name << " " << mode_text << ": --refine shows the picture worse\n";
        return false;
    }
    return true;
}

bool print_quality_row(const quality_picture& p, run_mode mode, const bench_setup& setup) {
    quality_row row;
    if (!measure_row(p, mode, setup, row)) return false;
    std::cout << "| " << p.name << " | " << mode.pal_cnt << " " << mode.pal_size << " | "
              << format_psnr(row.gba_error[0], row.tile_count) << " | "
              << format_psnr(row.gba_error[1], row.tile_count) << " | "
              << format_gain(row.gba_error[0], row.gba_error[1]) << " | "
              << format_ms(row.process[0].median_ms) << " | " << format_ms(row.process[1].median_ms)
              << " | " << format("%.1f", row.process[1].peak_mb) << " |" << std::endl;
    return true;
}

} // namespace

bool print_quality_report(const std::vector<quality_picture>& pictures, const bench_setup& setup) {
    std::cout << "\nPicture quality and time with --refine. PSNR in dB of what the GBA shows "
                 "(5-bit levels, a step of 8 to a peak of 255) against the picture, over the "
                 "pixels of whole tiles, where slot 0 shows the backdrop, palette 0's slot 0; "
                 "gain: with --refine against without. Process: the "
                 "program as a whole writing a bitmap, the median of several runs in ms; peak: "
                 "its largest resident size with --refine.\n\n"
              << "| picture | mode | PSNR | PSNR --refine | gain | process | process --refine | "
                 "peak MB --refine |\n"
              << "|---|---|---|---|---|---|---|---|\n";
    bool ok = true;
    for (const quality_picture& p : pictures)
        for (const run_mode mode : {run_mode{16, 0}, run_mode{1, 256}, run_mode{4, 16}})
            ok = print_quality_row(p, mode, setup) && ok;
    return ok;
}

} // namespace vardel::bench
