// The program on a busy machine: photo2048 unrefined and refined, on one idle core and then
// beside a busy loop on every other core this benchmark may use, each loop started as the run
// starts, which is how a build runs it beside the compilers it starts at the same moment. In
// each of three rounds the busy runs must take at most 1.25 times the idle ones, and write the
// same bytes.
#include "bench.h"

#include <fstream>
#include <iostream>

namespace vardel::bench {
namespace {

namespace fs = std::filesystem;

constexpr double most_ratio = 1.25;
constexpr int rounds = 3;

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct load_case {
    std::string name;
    std::vector<std::string> options;
};

// One case of one round: its row of the table; false when it misses the target.
bool time_case(const load_case& c, const fs::path& photo, const bench_setup& setup, int runs,
               std::span<const int> cores) {
    const std::span<const int> idle_core = cores.first(1), others = cores.subspan(1);
    std::vector<std::string> args = c.options;
    const std::string alone = (setup.work / "alone").string();
    const std::string busy = (setup.work / "busy").string();
    args.insert(args.end(), {"-r", "16", "0", photo.string()});
    std::vector<std::string> alone_args = args, busy_args = args;
    alone_args.push_back(alone);
    busy_args.push_back(busy);
    pin_to(idle_core);
    const process_times one_core = time_process(setup.benchmark, setup.program, alone_args, runs);
    pin_to(cores);
    const process_times loaded =
        time_process(setup.benchmark, setup.program, busy_args, runs, others);
    bool same = true;
    for (const char* ext : {".gfx", ".map", ".pal"})
        same = same && read_file(alone + ext) == read_file(busy + ext);
    const double ratio = loaded.median_ms / one_core.median_ms;
    const bool met = one_core.ok && loaded.ok && same && ratio <= most_ratio;
    std::cout << "| " << c.name << " | " << format_ms(one_core.median_ms) << " | "
              << format_ms(loaded.median_ms) << " | " << format("%.2f", ratio) << " | "
              << format("at most %.2f", most_ratio) << (met ? " met" : " **missed**") << " | "
              << (same ? "yes" : "NO") << " |" << std::endl;
    return met;
}

} // namespace

bool print_load_report(const fs::path& photo, const bench_setup& setup, int runs) {
    const std::vector<int> cores = usable_cores();
    if (cores.size() < 2) {
        std::cerr << "one core only: no other core to load\n";
        return false;
    }
    std::cout << photo.filename().string() << " on core " << cores[0] << " alone, then on cores "
              << cores[0] << "-" << cores.back() << " with a busy loop on each of the "
              << cores.size() - 1 << " others, started as each run starts; the median of " << runs
              << " runs, " << rounds << " rounds.\n";
    bool ok = true;
    for (int round = 1; round <= rounds; ++round) {
        std::cout << "\nRound " << round << ", load average before: " << load_average() << "\n\n"
                  << "| mode | one idle core ms | under load ms | ratio | target | same bytes |\n"
                  << "|---|---|---|---|---|---|\n";
        for (const load_case& c :
             {load_case{"-r 16 0", {}}, load_case{"--refine -r 16 0", {"--refine"}}})
            ok = time_case(c, photo, setup, runs, cores) && ok;
    }
    return ok;
}

} // namespace vardel::bench
