// The steps of the all-or-nothing file output, shared by its files: where a target really is,
// the temporary files beside it, and the points where a test may make a step fail.
#pragma once

#include "save/save.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace vardel {

// An open file descriptor, closed when it goes out of scope.
struct unique_fd {
    int fd = -1;

    unique_fd() = default;
    explicit unique_fd(int descriptor) : fd(descriptor) {}
    unique_fd(unique_fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd();
};

// The file that a path names once every link is followed: a name in an open folder, so that a
// path longer than the system takes in one piece still works.
struct target_place {
    unique_fd folder;
    bool lockable = false; // the folder is open for reading, which flock needs
    std::string name;
    bool exists = false; // a regular file is there now
    mode_t mode = 0;     // its permissions, when it exists
};

// Why a step found no place or made no file.
struct save_failure {
    save_problem problem = save_problem::refused;
    int error = 0; // the errno, with save_problem::refused
};

// Where `path` leads: a regular file, or a name where none exists yet. Empty for anything else
// (a folder, a device, a FIFO, a socket, a link that leads nowhere or round in a circle, a file
// that may not be written, a folder that cannot be opened), with the reason in `failure`.
std::optional<target_place> find_target(const std::string& path, save_failure& failure);

// The points of a save where a test may make the step fail as if the system had refused it.
enum class save_step { create, write, sync, set_mode, keep_old, replace };
using save_fault = std::function<bool(save_step)>;

// save_files with `fails` asked before each step; an empty `fails` fails none.
save_status save_files_with(std::span<const output_file> files, const save_fault& fails);

// A temporary file's name: it tells which target it stands in for (by a hash of the target's
// name) and begins with a dot and "vardel", so that nothing else is taken for one. Short, so
// that it fits wherever the target's own name fits.
std::string temporary_name_for(std::string_view target_name, std::uint32_t random);

// A random number for a temporary name, from the system's source where it has one: a random
// device asks the processor again each time it is made, which costs a virtual machine more than
// a small picture's conversion.
std::uint32_t draw_random();
bool is_temporary_for(std::string_view name, std::string_view target_name);

// Temporary files that the signal handling knows of. While one is registered it is removed by
// abandon_saving, and its `folder` must stay open.
struct registered_name {
    int folder = -1;
    std::string name;
};

// Serialises what a signal may interrupt: while a caller holds it, abandon_saving waits.
std::unique_lock<std::mutex> lock_saving();

// Under lock_saving: a new empty file of a fresh temporary name for `target`, registered, and
// locked (flock) for as long as it stays open, so that other runs leave it alone. Empty when
// no file can be created there, with the errno in `error`.
struct temporary_file {
    unique_fd file;
    std::string name;
};
std::optional<temporary_file> create_temporary(const target_place& target, int& error);

// Registers `name`, or when that fails for lack of memory removes the file and throws.
void register_or_remove(int folder, const std::string& name);
void unregister_name(int folder, const std::string& name);

// Removes the temporary files for `targets` (all in the folder `folder`) that other runs left
// behind: those no living process holds locked. Called with the folder locked, so that no
// run is between its renames there.
void remove_stale_temporaries(int folder, std::span<const std::string> targets);

} // namespace vardel
