// What vardel build says: its usage, its arguments refused, its progress line.
#include "project/build_steps.h"

#include <charconv>
#include <ostream>

namespace vardel {
namespace {

std::string build_usage() {
    return "Usage: vardel build [--jobs=N] [--out=FOLDER] [--quiet] [DIR]\n"
           "Converts the graphics of the project in DIR (the current folder by default): the\n"
           "assets of DIR/vardel.toml, or every picture below DIR with its side file (butano's\n"
           "NAME.json, grit's NAME.grit). Plans their palette banks and video memory, converts\n"
           "only what changed since the last build, on the free cores, and writes each asset's\n"
           "files, the index header and vardel-plan.json, all or none.\n"
           "  --jobs=N                convert at most N groups at once\n"
           "  --out=FOLDER            write into FOLDER instead of the project's output\n"
           "  --quiet                 no progress line\n";
}

// --name=value or --name value; true when `arg` is the option.
bool take_value(std::span<const std::string_view> args, std::size_t& i, std::string_view name,
                std::string_view& value, std::string& message) {
    // Held by value, because `i` moves on when the value is the next word.
    const std::string_view arg = args[i];
    if (arg == name) {
        // Still true, since the option was recognised; the caller must look at `message` before it
        // uses `value`.
        if (i + 1 >= args.size()) {
            message = "vardel build: " + std::string(name) + " needs a value\n";
            return true;
        }
        // Steps over the value, so that the caller's loop does not take the 4 of "--jobs 4" for
        // the folder.
        value = args[++i];
        return true;
    }
    // The "=" is part of the test, so "--jobsx=4" is not taken for --jobs. "--jobs=" gives an
    // empty value, which the caller refuses.
    if (arg.starts_with(std::string(name) + "=")) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

// Stops at the first word that ends the command, so a wrong option before --help is reported
// instead of the usage. `r` keeps what was set until then, and a repeated option replaces the
// earlier value.
std::string scan_build_arguments(std::span<const std::string_view> args, build_request& r) {
    bool folder_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string message;
        std::string_view value;
        if (args[i] == "--help") return build_usage();
        if (args[i] == "--quiet") {
            r.progress = false;
        } else if (take_value(args, i, "--jobs", value, message)) {
            if (!message.empty()) return message;
            std::size_t jobs = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), jobs);
            // from_chars stops at the first character that is no digit, so the test of `end`
            // refuses "4x". "-1" and an empty value fail as no number, and one too large for
            // size_t as out of range.
            if (error != std::errc{} || end != value.data() + value.size() || jobs < 1 ||
                jobs > 256)
                return "vardel build: --jobs takes a number from 1 to 256, not \"" +
                       std::string(value) + "\"\n";
            r.jobs = jobs;
        } else if (take_value(args, i, "--out", value, message)) {
            if (!message.empty()) return message;
            if (value.empty()) return "vardel build: --out needs a folder\n";
            r.output = std::string(value);
        } else if (args[i].starts_with("-") && args[i].size() > 1) {
            return "vardel build: unknown option " + std::string(args[i]) +
                   " (vardel build --help lists them)\n";
        } else if (folder_given) {
            return "vardel build: one folder at most, not " + std::string(args[i]) + " too\n";
        } else {
            // A lone "-" also arrives here as a folder, since an option needs more than one
            // character.
            r.folder = std::string(args[i]);
            folder_given = true;
        }
    }
    return {};
}

// The first second is counted from here and not from start(), so time spent before the conversions
// counts too.
progress_line::progress_line(std::ostream& out, bool shown)
    : out_(out), shown_(shown), began_(std::chrono::steady_clock::now()), last_(began_) {}

// Resets the count alone: the clock and `printed_` stay as they are.
void progress_line::start(std::size_t total) {
    const std::lock_guard lock(mutex_);
    done_ = 0;
    total_ = total;
}

void progress_line::advance() {
    const std::lock_guard lock(mutex_);
    // Counted before any return below, so that a line printed later has the right number.
    ++done_;
    if (!shown_) return;
    // With groups done at 0.9, 1.02, 1.05 and 1.13 seconds, the line is printed at 1.02 and 1.13.
    // The last group may thus go unprinted.
    const auto now = std::chrono::steady_clock::now();
    // After the first second, ten times a second at most.
    if (now - began_ < std::chrono::seconds(1) ||
        (printed_ && now - last_ < std::chrono::milliseconds(100)))
        return;
    last_ = now;
    printed_ = true;
    out_ << "\rvardel build: converted " << done_ << " of " << total_ << " groups" << std::flush;
}

// To be called before other text goes to the same stream. With `printed_` cleared, the next
// advance after the first second prints at once, without the wait of 100 ms.
void progress_line::pause() {
    const std::lock_guard lock(mutex_);
    if (!printed_) return;
    out_ << "\r\x1b[K" << std::flush; // back to the line's start, the line erased
    printed_ = false;
}

} // namespace vardel
