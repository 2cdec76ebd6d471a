// The figures that the program's speed and memory must reach, each beside its target: the
// program as a whole on a 2048x2048 photograph and on a 240x160 screen, on every core this
// benchmark may use and on two of them, the tile budget on photo2048 and on a 4000x4000
// photograph (where --images DIR holds photo4000.bmp), --refine on two cores, and the peak of
// sprite sheets against the same picture converted plainly.
#include "bench.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

struct target {
    std::string what;   // the run and where it runs
    std::string figure; // what it reached
    std::string goal;   // what it must reach
    bool met = false;
};

void print_target(const target& t) {
    std::cout << "| " << t.what << " | " << t.figure << " | " << t.goal << " | "
              << (t.met ? "met" : "**missed**") << " |" << std::endl;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::vector<std::string> arguments(const std::string& options, const fs::path& in,
                                   const fs::path& out) {
    std::vector<std::string> args;
    std::size_t from = 0;
    for (std::size_t space; (space = options.find(' ', from)) != std::string::npos;
         from = space + 1)
        args.push_back(options.substr(from, space - from));
    args.push_back(options.substr(from));
    args.insert(args.end(), {in.string(), out.string()});
    return args;
}

// The median of `runs` runs of the program on `cores` cores (0: every core it may use).
std::optional<process_times> time_on(const bench_setup& setup, const std::string& options,
                                     const fs::path& picture, std::size_t cores, int runs) {
    const std::vector<std::string> args = arguments(options, picture, setup.work / "target");
    const process_times t = cores == 0 ? time_process(setup.benchmark, setup.program, args, runs)
                                       : time_process_on_cores(setup, args, runs, cores);
    if (!t.ok) return std::nullopt;
    return t;
}

std::string where(std::size_t cores) {
    return cores == 0 ? "every core" : std::to_string(cores) + (cores == 1 ? " core" : " cores");
}

// A run's median time against `most_ms`: of 5 runs, or of 21 for runs of a few milliseconds,
// which the machine's other work shakes more.
target time_target(const bench_setup& setup, const std::string& name, const std::string& options,
                   const fs::path& picture, std::size_t cores, double most_ms) {
    const std::string what = name + " `" + options + "`, " + where(cores);
    const std::optional<process_times> t =
        time_on(setup, options, picture, cores, most_ms < 10 ? 21 : 5);
    if (!t) return {what, "failed", "", false};
    return {what, format_ms(t->median_ms) + " ms", "at most " + format_ms(most_ms) + " ms",
            t->median_ms <= most_ms};
}

// A run's peak in bytes a pixel of the picture against `most`.
target peak_target(const bench_setup& setup, const std::string& name, const std::string& options,
                   const fs::path& picture, double pixels, double most) {
    const std::string what = name + " `" + options + "`, peak";
    const std::optional<process_times> t = time_on(setup, options, picture, 0, 1);
    if (!t) return {what, "failed", "", false};
    const double per_pixel = t->peak_mb * 1024 * 1024 / pixels;
    return {what,
            format("%.1f", t->peak_mb) + " MB, " + format("%.1f", per_pixel) + " bytes a pixel",
            "at most " + format("%.0f", most) + " bytes a pixel", per_pixel <= most};
}

// The peak of a run with `sprites` against the same run without, as a multiple.
target memory_target(const bench_setup& setup, const std::string& name, const std::string& plain,
                     const std::string& sprites, const fs::path& picture, double most) {
    const std::string what = name + " `" + sprites + "` against `" + plain + "`, peak";
    const std::optional<process_times> a = time_on(setup, plain, picture, 0, 1);
    const std::optional<process_times> b = time_on(setup, sprites, picture, 0, 1);
    if (!a || !b) return {what, "failed", "", false};
    const double ratio = b->peak_mb / a->peak_mb;
    return {what,
            format("%.1f", b->peak_mb) + " MB against " + format("%.1f", a->peak_mb) +
                " MB: " + format("%.2f", ratio) + "×",
            "at most " + format("%.2f", most) + "×", ratio <= most};
}

} // namespace

bool print_speed_targets(const fs::path& photo2048, const fs::path& photo4000,
                         const fs::path& screen, const bench_setup& setup) {
    std::cout << "\nTargets of speed and memory: the program as a whole, started afresh, the "
                 "median of 5 runs (21 for the 240x160 screen) on the cores this benchmark may "
                 "use, or on the first two of them; peaks: the largest resident size of one run. "
                 "Load average before: "
              << load_average() << ".\n\n"
              << "| run | figure | target | |\n|---|---|---|---|\n";
    bool met = true;
    const auto add = [&](const target& t) {
        print_target(t);
        met = met && t.met;
    };
    for (const std::size_t cores : {std::size_t{0}, std::size_t{2}})
        for (const char* options : {"16 0", "-r 16 0", "1 256", "-r 1 256"})
            add(time_target(setup, "photo2048", options, photo2048, cores, cores == 0 ? 60 : 150));
    for (const char* options : {"16 0", "-r 16 0", "1 256", "-r 1 256", "4 16", "-r 4 16"})
        add(time_target(setup, "screen 240x160", options, screen, 0, 2));
    // The tile budget, and --refine on two cores.
    const std::string budget = "-d --max-tiles=1024 16 0";
    add(time_target(setup, "photo2048", budget, photo2048, 0, 300));
    if (!photo4000.empty()) {
        add(time_target(setup, "photo4000", budget, photo4000, 0, 1500));
        add(peak_target(setup, "photo4000", budget, photo4000, 4000.0 * 4000, 8));
    }
    add(time_target(setup, "photo2048", "--refine 16 0", photo2048, 2, 250));
    for (const char* shape : {"64x64", "16x16", "8x8"})
        for (const std::string refine : {"", "--refine "})
            add(memory_target(setup, "photo2048", refine + "4 0",
                              refine + "--sprites=" + shape + " 4 0", photo2048, 1.2));
    std::cout << "\nLoad average after: " << load_average() << "\n";
    return met;
}

} // namespace vardel::bench
