// How much closer --refine brings what the GBA shows to the picture, and what it costs the
// program as a whole in time and memory.
#include "bench.h"
#include "bitmap/bitmap.h"
#include "reference/reference.h"
#include "refine/refine.h"
#include "tiles/tiles.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

// The gain in dB is ten times the logarithm of the ratio of the errors: from 200 down to 100 gives
// +3.01, and a larger refined error gives a minus sign. Equal errors are handled first, which
// covers two zeros, and a refined error of zero before it would become a divisor.
std::string format_gain(std::uint64_t unrefined, std::uint64_t refined) {
    if (refined == unrefined) return "0.00"; // the unrefined result kept
    if (refined == 0) return "inf";
    return format("%+.2f", 10 * std::log10(static_cast<double>(unrefined) / refined));
}

// What a GBA background shows of the picture: the GBA draws no pixel of slot 0, in 4-bit tiles
// and 8-bit ones, and the backdrop shows there instead, color 0 of the palette memory: palette
// 0's slot 0. The example GBA program's frames on the emulator show exactly this.
std::vector<tile_pixels> show_on_gba(const converted_picture& d) {
    std::vector<tile_pixels> shown(d.tiles.index_tiles.size());
    const color6 backdrop = d.tiles.groups.palette_set[0][0];
    for (std::size_t t = 0; t < shown.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const std::uint8_t slot = d.tiles.index_tiles[t][o];
            shown[t][o] = slot == 0
                              ? backdrop
                              : d.tiles.groups.palette_set[d.tiles.groups.tile_groups[t]][slot];
        }
    return shown;
}

// A mode of the report: palettes, and how the picture is dithered with and without --refine.
struct quality_mode {
    run_mode palettes;
    dither_method dither = dither_method::diffusion;
};

// The mode as it is typed on the command line; diffusion goes unmentioned because it is the
// default here.
std::string mode_text(const quality_mode& m) {
    return std::to_string(m.palettes.pal_cnt) + " " + std::to_string(m.palettes.pal_size) +
           (m.dither == dither_method::none ? " --dither=none" : "");
}

// One picture in one mode, without ([0]) and with ([1]) --refine: the error and similarity of the
// preview, which --refine must not worsen, and of what the GBA shows.
struct quality_row {
    // Kept for the PSNR, which is taken over the pixels of this many whole tiles.
    std::size_t tile_count = 0;
    // Indexed directly by the `refine` flag: false is 0 and true is 1.
    std::uint64_t error[2] = {};
    std::uint64_t gba_error[2] = {};
    double similarity[2] = {};
    double gba_similarity[2] = {};
    process_times process[2];
    // Set only in the pass with --refine; there is no such time for the unrefined run.
    process_times refined_on_two_cores;
};

// What is wrong with the program's output file, or nothing: it must hold the picture converted
// here, and its error must be the error measured here.
std::string check_output(const fs::path& output, const converted_picture& d, run_mode mode,
                         std::span<const tile_pixels> tile_set, std::uint64_t error) {
    const std::vector<std::uint8_t> expected =
        encode_bitmap(d.tiles, d.tiles_x, d.tiles_y, slots_for_pal_size(mode.pal_size));
    if (read_file(output) != expected) return "its output differs from the picture converted here";
    bitmap written;
    std::vector<tile_pixels> shown;
    if (!read_tiles(output, shown, written) || shown.size() != tile_set.size() ||
        error_between(tile_set, shown) != error)
        return "its output shows the picture with another error than measured here";
    return {};
}

// The converted picture measured here and by the program's own measures, which must agree.
std::string measure_conversion(std::span<const tile_pixels> tile_set, const converted_picture& d,
                               bool refine, quality_row& row) {
    const group_palettes& groups = d.tiles.groups;
    const tiled_picture picture{tile_set, {}, d.tiles_x, d.tiles_y};
    row.error[refine] = measure_dithered_error(picture, groups, d.tiles.index_tiles);
    std::vector<tile_pixels> preview(tile_set.size());
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            preview[t][o] = groups.palette_set[groups.tile_groups[t]][d.tiles.index_tiles[t][o]];
    row.similarity[refine] = reference::measure_similarity(tile_set, preview, d.tiles_x);
    const double own = measure_similarity(picture, groups, d.tiles.index_tiles);
    if (std::abs(own - row.similarity[refine]) > 1e-9)
        return "its similarity " + format("%.9f", own) + " differs from the one measured here, " +
               format("%.9f", row.similarity[refine]);
    const std::vector<tile_pixels> on_gba = show_on_gba(d);
    row.gba_error[refine] = error_between(tile_set, on_gba);
    row.gba_similarity[refine] = reference::measure_similarity(tile_set, on_gba, d.tiles_x);
    return {};
}

bool measure_row(const quality_picture& p, const quality_mode& mode, const bench_setup& setup,
                 quality_row& row, std::uint64_t& file_hash) {
    bitmap image;
    std::vector<tile_pixels> tile_set;
    if (!read_tiles(p.file, tile_set, image)) {
        std::cerr << p.name << ": cannot read " << p.file << "\n";
        return false;
    }
    row.tile_count = tile_set.size();
    file_hash = hash_file(p.file);
    const std::int64_t pixels =
        std::int64_t{image.info_header.biWidth} * image.info_header.biHeight;
    const int runs = runs_for_pixels(pixels, 31, 7);
    for (const bool refine : {false, true}) {
        const fs::path out_base = setup.work / (refine ? "refined" : "unrefined");
        std::vector<std::string> args;
        if (refine) args.push_back("--refine");
        if (mode.dither == dither_method::none) args.push_back("--dither=none");
        args.insert(args.end(),
                    {std::to_string(mode.palettes.pal_cnt), std::to_string(mode.palettes.pal_size),
                     p.file.string(), out_base.string()});
        row.process[refine] = time_process(setup.benchmark, setup.program, args, runs);
        if (refine) row.refined_on_two_cores = time_process_on_cores(setup, args, runs, 2);
        const converted_picture d =
            convert_picture(bitmap{image}, mode.palettes.pal_cnt, mode.palettes.pal_size,
                            {.refine = refine, .dither = mode.dither});
        std::string fault = measure_conversion(tile_set, d, refine, row);
        if (fault.empty())
            fault = row.process[refine].ok
                        ? check_output(out_base.string() + ".bmp", d, mode.palettes, tile_set,
                                       row.error[refine])
                        : "a run failed";
        if (!fault.empty()) {
            std::cerr << p.name << " " << mode_text(mode) << ": the program"
                      << (refine ? " with --refine: " : ": ") << fault << "\n";
            return false;
        }
    }
    // Where the GBA shows the backdrop in every slot 0, --refine answers to what it shows.
    const bool on_the_gba = shows_backdrop_in_slot_zero(mode.palettes.pal_size);
    const std::uint64_t* error = on_the_gba ? row.gba_error : row.error;
    const double* similarity = on_the_gba ? row.gba_similarity : row.similarity;
    if (error[1] > error[0] || similarity[1] < similarity[0]) {
        std::cerr << p.name << " " << mode_text(mode) << ": --refine shows the picture worse"
                  << (on_the_gba ? " on the GBA\n" : "\n");
        return false;
    }
    return true;
}

std::string format_similarity(double s) { return format("%.4f", s); }

// What --refine shows on the GBA, to set beside the peers' figures.
struct refined_figures {
    std::string picture;
    std::uint64_t file_hash = 0;
    quality_mode mode;
    double psnr = 0, similarity = 0;
};

bool print_quality_row(const quality_picture& p, const quality_mode& mode, const bench_setup& setup,
                       std::vector<refined_figures>& refined) {
    quality_row row;
    std::uint64_t file_hash = 0;
    if (!measure_row(p, mode, setup, row, file_hash)) return false;
    refined.push_back({p.name, file_hash, mode,
                       row.gba_error[1] == 0
                           ? INFINITY
                           : measure_psnr(row.gba_error[1],
                                          pixels_per_tile * static_cast<double>(row.tile_count)),
                       row.gba_similarity[1]});
    const std::string two_cores = row.refined_on_two_cores.ok
                                      ? format_ms(row.refined_on_two_cores.median_ms)
                                      : std::string("-");
    std::cout << "| " << p.name << " | " << mode_text(mode) << " | "
              << format_psnr(row.gba_error[0], row.tile_count) << " | "
              << format_psnr(row.gba_error[1], row.tile_count) << " | "
              << format_gain(row.gba_error[0], row.gba_error[1]) << " | "
              << format_similarity(row.gba_similarity[0]) << " | "
              << format_similarity(row.gba_similarity[1]) << " | "
              << format_ms(row.process[0].median_ms) << " | " << format_ms(row.process[1].median_ms)
              << " | " << two_cores << " | " << format("%.1f", row.process[1].peak_mb) << " |"
              << std::endl;
    return true;
}

std::string format_decibels(double psnr) {
    return std::isinf(psnr) ? std::string("exact") : format("%.2f", psnr);
}

// Each figure of --refine beside the best of the peers, measured once (peer_figures.cpp) on the
// same picture (the same file), in the same layout and with dithering or without: PSNR at least
// the best peer's + 0.2 dB and SSIM at least the best peer's, or in 16 0 the SSIM of the best
// Atkinson diffusion of one peer. False when one is missed.
bool print_peer_rows(std::span<const refined_figures> refined) {
    std::cout << "\nBeside the peers: each in its best settings of those tried, dithered or not as "
                 "the row is, measured as above on what the GBA shows (5-bit levels, slot 0 the "
                 "backdrop), once, on "
              << peers_measured_on << " (" << peer_versions
              << "). Target: PSNR at least the best peer's + 0.2 dB and SSIM at least the best "
                 "peer's; in 16 0, the gradients' SSIM at least that of the peer's Atkinson "
                 "diffusion. The gradients in 4 16 and 8 16 are shown beside the peers with no "
                 "target.\n\n"
              << "| picture | mode | PSNR --refine | best peer PSNR | SSIM --refine | best peer "
                 "SSIM | target |\n|---|---|---|---|---|---|---|\n";
    bool ok = true;
    for (const refined_figures& r : refined) {
        const bool dithered = r.mode.dither != dither_method::none;
        for (const peer_figure& f : list_peer_figures()) {
            if (f.picture != r.picture || f.file_hash != r.file_hash ||
                f.pal_cnt != r.mode.palettes.pal_cnt || f.pal_size != r.mode.palettes.pal_size ||
                f.dithered != dithered)
                continue;
            const bool ssim_only = f.psnr_by == nullptr;
            const bool met = r.similarity >= f.ssim && (ssim_only || r.psnr >= f.psnr + 0.2);
            ok = ok && (met || !f.target);
            std::cout << "| " << r.picture << " | " << mode_text(r.mode) << " | "
                      << format_decibels(r.psnr) << " | "
                      << (ssim_only ? std::string("-")
                                    : format("%.2f", f.psnr) + " (" + f.psnr_by + ")")
                      << " | " << format_similarity(r.similarity) << " | "
                      << format_similarity(f.ssim) << " (" << f.ssim_by << ") | "
                      << (!f.target ? (met ? "beside: above" : "beside: below")
                          : met     ? "met"
                                    : "**missed**")
                      << " |" << std::endl;
        }
    }
    return ok;
}

} // namespace

bool print_quality_report(const std::vector<quality_picture>& pictures, const bench_setup& setup) {
    std::cout
        << "\nPicture quality and time with --refine. PSNR in dB of what the GBA shows "
           "(5-bit levels, a step of 8 to a peak of 255) against the picture, over the "
           "pixels of whole tiles, where slot 0 shows the backdrop, palette 0's slot 0; "
           "gain: with --refine against without. SSIM: the mean structural similarity of "
           "the same, as scikit-image computes it by default (7x7 windows, K1 0.01, K2 "
           "0.03, sample covariance, the mean of the three channels). Process: the "
           "program as a whole writing a bitmap, the median of several runs in ms, on the "
           "cores this benchmark may use and with --refine also on two of them; peak: "
           "its largest resident size with --refine.\n\n"
        << "| picture | mode | PSNR | PSNR --refine | gain | SSIM | SSIM --refine | process | "
           "process --refine | --refine on 2 cores | peak MB --refine |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|\n";
    bool ok = true;
    std::vector<refined_figures> refined;
    for (const quality_picture& p : pictures)
        for (const quality_mode mode :
             {quality_mode{{16, 0}}, quality_mode{{1, 256}}, quality_mode{{4, 16}},
              quality_mode{{4, 16}, dither_method::none}, quality_mode{{8, 16}},
              quality_mode{{8, 16}, dither_method::none},
              quality_mode{{16, 0}, dither_method::none}})
            ok = print_quality_row(p, mode, setup, refined) && ok;
    return print_peer_rows(refined) && ok;
}

} // namespace vardel::bench
