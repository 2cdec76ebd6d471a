// The benchmark's parts: test pictures, the stages timed in this process, and whole runs of the
// program as a child process.
#pragma once

#include "cli/cli.h"
#include "convert/convert.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vardel::bench {

// A 24-bit bitmap file of noise. With `every_color`, each of the 2^18 6-bit colors occurs equally
// often (width * height must be a multiple of 2^18); otherwise every pixel is drawn at random.
std::vector<std::uint8_t> encode_noise_bitmap(int width, int height, bool every_color,
                                              std::uint32_t seed);

// The 24-bit picture of `file`, `factor` times as wide and as high, smoothly; empty when the
// file is not a 24-bit picture.
std::vector<std::uint8_t> encode_enlarged_bitmap(const std::filesystem::path& file, int factor);

// Smooth gradients of 240x160 pixels in many colors, where dithering shows most: the hue
// sweeping from left to right and darkening downward, or four corner colors blended.
enum class gradient { hue, corners };
std::vector<std::uint8_t> encode_gradient_bitmap(gradient kind);

// The 24-bit picture of the width x height pixels of `file` from (left, top), counted from its
// top-left; empty when the file cannot be read or is smaller.
std::vector<std::uint8_t> encode_cropped_bitmap(const std::filesystem::path& file, int left,
                                                int top, int width, int height);

// Where a run of the benchmark keeps its files, and the programs it starts.
struct bench_setup {
    std::filesystem::path work; // a folder for the pictures made here and every output
    std::string benchmark;      // this program's own file
    std::string program;        // the converter
    double own_mb = 0;          // the converter's peak when it only prints its usage text
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// `value` printed by the printf `pattern`.
std::string format(const char* pattern, double value);

// Milliseconds with three significant digits.
std::string format_ms(double ms);

// Runs to time a picture of `pixels` pixels: `small` up to 100000 (screen sizes), else `large`.
int runs_for_pixels(std::int64_t pixels, int small, int large);

struct run_mode {
    std::int32_t pal_cnt = 0;
    std::int32_t pal_size = 0;
};

// Milliseconds per stage. Reading includes the file, writing includes creating the files.
struct stage_times {
    double read = 0, cut = 0, group = 0, palettes = 0, dither = 0, write_bmp = 0, write_raw = 0;

    double run(bool raw) const {
        return read + cut + group + palettes + dither + (raw ? write_raw : write_bmp);
    }
};

enum class stages { fast, literal };

struct stage_run {
    stage_times ms;
    converted_picture result;
};

// One run of every stage in this process; the outputs go to out_base + "_bmp.bmp" and
// out_base + "_raw" + ".gfx", ".map", ".pal".
stage_run run_stages(const std::string& in_file, run_mode mode, stages kind,
                     const std::string& out_base);

// The median of each stage over `runs` runs.
stage_times median_stage_times(const std::string& in_file, run_mode mode, stages kind,
                               const std::string& out_base, int runs);

struct process_times {
    double median_ms = 0;
    double peak_mb = 0; // the largest resident size of any run
    bool ok = true;     // every run ended with status 0
};

// Runs the program `runs` times as a child process, its messages dropped. A child's peak size
// counts the memory of the process that started it, so the runs are started by a fresh copy of
// the benchmark, which holds next to nothing: `benchmark` is this program's own file. With
// `busy_cores`, a busy loop starts on each of them as each run starts, and stops when it ends.
process_times time_process(const std::string& benchmark, const std::string& program,
                           const std::vector<std::string>& args, int runs,
                           std::span<const int> busy_cores = {});

// One process spinning on each of `cores` until it is stopped.
std::vector<pid_t> start_busy_loops(std::span<const int> cores);
void stop_busy_loops(const std::vector<pid_t>& loops);

// The cores this process may run on, and holding it (and the children it starts from then on)
// to some of them; false when the system refuses.
std::vector<int> usable_cores();
bool pin_to(std::span<const int> cores);

// time_process on the first `cores` cores that this process may use, as `taskset` would run it;
// not ok when there are fewer.
process_times time_process_on_cores(const bench_setup& setup, const std::vector<std::string>& args,
                                    int runs, std::size_t cores);

// The fresh copy's side: argv holds the number of runs, optionally --busy and the cores to keep
// busy, the program and its arguments; prints the median milliseconds, the peak in kB and 1 when
// every run ended with status 0.
int time_runs_for_parent(int argc, char** argv);

// The squared error of `shown` against `picture`, both cut to the GBA's 5-bit levels, counted
// apart from the program's own measure so that the two check each other.
std::uint64_t error_between(std::span<const tile_pixels> picture,
                            std::span<const tile_pixels> shown);

// Reads a picture and cuts its tiles; false when it cannot be read.
bool read_tiles(const std::filesystem::path& file, std::vector<tile_pixels>& tile_set,
                bitmap& image);

// Decibels of 5-bit levels scaled to 8 bits (a step of 8 per level, peak 255) over the pixels of
// whole tiles, "exact" without error.
std::string format_psnr(std::uint64_t error, std::size_t tile_count);
// The PSNR in dB of `error` (squared 5-bit differences) over `pixels` pixels, at 8-bit scale.
double measure_psnr(std::uint64_t error, double pixels);

struct quality_picture {
    std::string name;
    std::filesystem::path file;
};

// FNV-1a of a file's bytes, which tells one picture from another of the same name.
std::uint64_t hash_file(const std::filesystem::path& file);

// The best figures of other converters for the GBA's tiled palettes on one picture, in one
// layout, dithered or not, measured once on what the GBA shows as the quality report measures
// it: the best PSNR and the best SSIM of any setting tried, and the peer and setting of each. A
// row without psnr_by holds one peer's Atkinson diffusion alone, for its SSIM. `target`: whether
// --refine must reach them, or they are shown for comparison alone.
struct peer_figure {
    const char* picture;
    std::uint64_t file_hash;
    std::int32_t pal_cnt, pal_size;
    bool dithered;
    bool target;
    double psnr;
    const char* psnr_by;
    double ssim;
    const char* ssim_by;
};

std::span<const peer_figure> list_peer_figures();
extern const char* const peers_measured_on; // the date
extern const char* const peer_versions;     // the peers and their commits

// Prints one table row per picture and output: the bytes of the tiles and the map, plain and as
// LZ77, and the time of compressing the tiles. False when a stream does not unpack to its bytes.
bool print_encoding_report(const std::vector<quality_picture>& pictures);

// Prints one table row per picture and mode: the PSNR that the picture is shown with, without
// and with --refine, and the program's time and peak memory. False, with a message on the
// error stream, when the program's output differs from the same conversion in this process.
bool print_quality_report(const std::vector<quality_picture>& pictures, const bench_setup& setup);

// Prints what --refine makes of pictures that fit the palettes, how often their packing is
// found, how many tiles ordered dithering keeps, and the quality and time of --max-tiles. False
// when a target is missed or an output differs from the same conversion in this process.
bool print_pixel_art_report(const std::vector<quality_picture>& pictures, const bench_setup& setup);

// Prints one table row per sprite sheet of `bundled`, frame shape, mode and refinement: the PSNR
// of every frame and the time of the run. False when a run fails, or when --refine does not show
// exactly the frames of pixel art that fit the palettes.
bool print_sprite_report(const std::filesystem::path& bundled, const bench_setup& setup);

// Makes a project of 300 assets from the bundled pictures (levels of three layers with refined
// palettes, sheets of sprites, affine maps, screens, in 40 screens) and times `vardel build` on it:
// cold, warm with nothing changed, and after one picture changed, on every free core and on one.
// False when a build fails, a warm one converts anything, or a build's bytes differ from a cold
// one's.
bool print_project_report(const std::filesystem::path& bundled, const bench_setup& setup);

// Prints each console's picture quality at its levels without and with --refine, and --refine
// beside tiledpalettequant's figures; false when a run fails, a measure disagrees with the
// program's or --refine shows a picture worse.
bool print_target_report(const std::vector<quality_picture>& pictures, const bench_setup& setup);

// Prints the figures of speed and memory that the program must reach, each beside its target:
// `photo2048` and `screen` (240x160) as a whole on every core and on two, the tile budget on
// photo2048 and on `photo4000` (4000x4000; empty: none), --refine on two cores, and the peak of
// sprite sheets of photo2048 against its plain conversion. False when one is missed.
bool print_speed_targets(const std::filesystem::path& photo2048,
                         const std::filesystem::path& photo4000,
                         const std::filesystem::path& screen, const bench_setup& setup);

// Times `photo` (2048x2048), unrefined and refined, on one idle core and with every other usable
// core kept busy by loops that start as each run starts, in three rounds; false when the busy
// runs of a round take more than 1.25 times as long or write other bytes.
bool print_load_report(const std::filesystem::path& photo, const bench_setup& setup, int runs);

} // namespace vardel::bench
