// The temporary files of the file output: their names, the list that the signal handling
// removes, and the removal of those that a killed run left behind.
#include "save/save_steps.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#if defined(__linux__)
#include <sys/random.h>
#endif
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

constexpr std::string_view name_start = ".vardel-";
constexpr std::string_view name_end = ".tmp";
constexpr std::size_t hex_digits = 8; // of the target's hash and of the random part

// FNV-1a, 32 bits: the same on every machine, so that any run finds another's temporaries.
std::uint32_t hash_name(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (const char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return h;
}

std::string hex(std::uint32_t value) {
    std::string text(hex_digits, '0');
    for (std::size_t i = hex_digits; i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 15];
    return text;
}

bool is_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The names a signal must remove. Whatever state a signal handler needs has to be reachable
// from it, so this one list is the process's own; it is never destroyed, since a signal may
// come while the process ends.
struct registry {
    std::mutex mutex;
    std::vector<registered_name> names;
};

registry& the_registry() {
    static registry* const r = new registry;
    return *r;
}

// Whether the regular file `name` in `folder` is the one `file` holds open.
bool names_the_file(int folder, const std::string& name, int file) {
    struct stat by_name {
    }, held{};
    return fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(file, &held) == 0 && by_name.st_dev == held.st_dev &&
           by_name.st_ino == held.st_ino;
}

// Removes `name` when no process holds it locked, which a living run always does.
void remove_if_abandoned(int folder, const std::string& name) {
    const unique_fd file(
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0 || flock(file.fd, LOCK_EX | LOCK_NB) != 0) return;
    struct stat st {};
    if (fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && names_the_file(folder, name, file.fd))
        unlinkat(folder, name.c_str(), 0);
}

struct folder_closer {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

std::string temporary_name_for(std::string_view target_name, std::uint32_t random) {
    return std::string(name_start) + hex(hash_name(target_name)) + "-" + hex(random) +
           std::string(name_end);
}

bool is_temporary_for(std::string_view name, std::string_view target_name) {
    const std::string start = std::string(name_start) + hex(hash_name(target_name)) + "-";
    return name.size() == start.size() + hex_digits + name_end.size() && name.starts_with(start) &&
           name.ends_with(name_end) && is_hex(name.substr(start.size(), hex_digits));
}

std::unique_lock<std::mutex> lock_saving() { return std::unique_lock(the_registry().mutex); }

void register_or_remove(int folder, const std::string& name) {
    try {
        the_registry().names.push_back({folder, name});
    } catch (...) { // a file that nothing would remove
        unlinkat(folder, name.c_str(), 0);
        throw;
    }
}

void unregister_name(int folder, const std::string& name) {
    std::vector<registered_name>& names = the_registry().names;
    std::erase_if(names,
                  [&](const registered_name& n) { return n.folder == folder && n.name == name; });
}

std::uint32_t draw_random() {
#if defined(__linux__)
    std::uint32_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) == sizeof value) return value;
#endif
    return std::random_device{}();
}

std::optional<temporary_file> create_temporary(const target_place& target, int& error) {
    error = EEXIST; // as long as every name tried is taken
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_file t{unique_fd{}, temporary_name_for(target.name, draw_random())};
        t.file = unique_fd(openat(target.folder.fd, t.name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (t.file.fd < 0) {
            if (errno == EEXIST) continue;
            error = errno; // the folder refuses new files
            return std::nullopt;
        }
        // Another run that took the new file for an abandoned one removes it: then take another
        // name. Where files cannot be locked, none is ever taken for abandoned.
        const bool locked = flock(t.file.fd, LOCK_EX | LOCK_NB) == 0;
        if (locked && !names_the_file(target.folder.fd, t.name, t.file.fd)) continue;
        if (!locked && errno == EWOULDBLOCK) continue;
        register_or_remove(target.folder.fd, t.name);
        return t;
    }
    return std::nullopt;
}

void remove_stale_temporaries(int folder, std::span<const std::string> targets) {
#if defined(__EMSCRIPTEN__)
    // The web page's files live in its module's memory, which no other run shares, and flock
    // locks nothing there: the run's own temporaries would look abandoned.
    return;
#endif
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    const std::unique_ptr<DIR, folder_closer> dir(fdopendir(listed));
    if (!dir) {
        close(listed);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (std::any_of(targets.begin(), targets.end(),
                        [&](const std::string& t) { return is_temporary_for(name, t); }))
            stale.emplace_back(name);
    }
    for (const std::string& name : stale) remove_if_abandoned(folder, name);
}

void abandon_saving() {
    registry& r = the_registry();
    r.mutex.lock(); // never unlocked: no save may replace a file after this
    for (const registered_name& n : r.names) unlinkat(n.folder, n.name.c_str(), 0);
    r.names.clear();
}

} // namespace vardel
