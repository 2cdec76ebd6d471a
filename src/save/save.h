// All-or-nothing file output: every file of a run replaces its target whole, or none does.
#pragma once

#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace vardel {

// One file to write and its complete contents.
struct output_file {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// Why a file could not be written: what stands where it goes, or a step the system refused.
enum class save_problem {
    none,
    missing_folder,    // the folder it goes in does not exist
    folder_in_the_way, // the target is a folder
    not_a_file,        // the target is a device, a FIFO or a socket
    dangling_link,     // the target is a link that leads to no file
    refused,           // the system refused a step: `error` says why
};

struct save_status {
    bool ok = true;
    std::string failed_path; // the file that could not be written
    save_problem problem = save_problem::none;
    int error = 0; // with save_problem::refused, the errno of the step
};

// Writes each file to a temporary file beside its target and renames them over their targets
// only when all are complete and flushed; on failure every target keeps its old contents and no
// temporary file is left. A target that is a link is replaced at the regular file it leads to;
// one that is not a regular file (a folder, a device, a FIFO, a socket, a link that leads
// nowhere) is refused. The renames of one call happen with the targets' folders locked, so that
// calls in other processes on the same targets replace them one whole set after the other;
// temporaries for the same targets that a killed process left are removed then.
[[nodiscard]] save_status save_files(std::span<const output_file> files);

// What a path names, so that two paths can be told to be one file or two: the device and inode
// of the file it leads to once every link is followed, or, where no file is there yet, of the
// folder that would hold it, with the name it would have there. Nothing where the path leads
// nowhere a file could be (a missing folder, a link that leads nowhere).
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name; // in the folder above; empty for a file that exists
    friend bool operator==(const file_identity&, const file_identity&) = default;
};
std::optional<file_identity> identify_file(const std::string& path);

// For a program that is about to end by a signal: removes the temporary files of every
// save_files in progress and keeps them from replacing anything after it (they wait for the
// end). A save that is between its renames finishes them first, so the targets stay one set.
void abandon_saving();

// Ending the program by a signal (src/save/signals.cpp, linked into the program alone): the
// signals that end a run are blocked on every thread and taken by one thread of their own, which
// removes the temporaries of every save in progress and then ends the run by the same signal.
// The watch holds that thread, and the signal that main wakes it with at the end of the run: one
// of the real-time signals, which nothing else sends a process unasked.
struct signal_watch {
    sigset_t ending;
    int wake = 0;
    std::thread thread;
};

// Blocks the ending signals on every thread and starts the thread that waits for them.
void watch_ending_signals(signal_watch& watch);

// At the end of the run: the watching thread woken and joined, the signals let through.
void stop_watching(signal_watch& watch);

} // namespace vardel
