// Private to the driver of vardel build: its arguments, its state from step to step, its
// progress line and its outputs.
#pragma once

#include "project/project_steps.h"

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <mutex>

namespace vardel {

struct build_request {
    std::filesystem::path folder = ".";
    std::filesystem::path output; // empty: the project's own
    std::size_t jobs = 0;         // 0: the free cores
    bool progress = true;
};

// The words after "build": [--jobs=N] [--out=FOLDER] [--quiet] [DIR]. Returns the message that
// ends the command (the usage for --help), or nothing.
std::string scan_build_arguments(std::span<const std::string_view> args, build_request& request);

// The line that says how far the conversions are, on a terminal once the build has taken a
// second; rewritten in place, and erased before anything else is printed.
class progress_line {
  public:
    progress_line(std::ostream& out, bool shown);
    void start(std::size_t total);
    void advance(); // from any thread
    void pause();

  private:
    std::ostream& out_;
    bool shown_;
    std::chrono::steady_clock::time_point began_, last_;
    std::mutex mutex_;
    std::size_t done_ = 0, total_ = 0;
    bool printed_ = false;
};

// What the build knows so far, per group where it is a list.
struct build_state {
    build_state(std::ostream& out, bool terminal) : progress(out, terminal) {}

    project_file project;
    std::vector<asset> assets;
    std::vector<std::string> skipped;
    std::vector<group_run> groups;
    std::vector<std::vector<std::size_t>> screens;
    build_cache cache;
    std::size_t threads = 1;

    std::vector<std::string> hashes;
    std::vector<std::vector<asset_extent>> extents;
    std::vector<bool> fresh;     // files made in this build
    std::vector<bool> converted; // converted in this build, not only encoded
    std::vector<std::vector<std::uint8_t>> conversions_kept; // to keep for the next builds
    std::vector<placement> placements;
    std::vector<std::vector<output_file>> files;
    std::vector<std::vector<std::string>> unchanged_files;
    std::vector<group_conversion> conversions;
    std::vector<group_needs> needs;
    std::vector<group_place> places;
    std::size_t moved = 0; // encoded anew from a kept conversion
    progress_line progress;

    void size_for_groups() {
        const std::size_t n = groups.size();
        hashes.resize(n);
        extents.resize(n);
        fresh.assign(n, false);
        converted.assign(n, false);
        conversions_kept.resize(n);
        placements.resize(n);
        files.resize(n);
        unchanged_files.resize(n);
    }
};

// The index header, the plan file, the cache and the files of every group converted, saved as
// one set where they differ from what is there; the files of assets gone since removed; the
// summary printed. Returns the exit status.
int write_outputs(build_state& b, const std::string& program, std::ostream& out);

} // namespace vardel
