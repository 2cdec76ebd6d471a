// All-or-nothing output: a run either replaces every output file whole or leaves them all alone.
#include "bitmap/bitmap.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#define VARDEL_HAVE_POSIX 1
#endif

namespace vardel {
namespace {

namespace fs = std::filesystem;

// The file that `path` names: through a link, the file it points at is the one replaced, as
// writing to the link would have done.
std::string resolve_target(const std::string& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) return path;
    const fs::path real = fs::canonical(path, error);
    return error ? path : real.string();
}

// Whether opening `path` for writing would succeed as far as one can tell without doing it: a
// folder is never replaced, nor a file that its owner made read-only.
bool may_replace(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error || fs::is_directory(status)) return false;
#ifdef VARDEL_HAVE_POSIX
    return access(path.c_str(), W_OK) == 0;
#else
    return true;
#endif
}

// Flushes the data to the disk, not just to the system, before it may replace a good file.
bool sync_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef VARDEL_HAVE_POSIX
    if (fsync(fileno(file)) != 0) return false;
#endif
    return true;
}

// Creates a new file in the folder of `path`, never one that already exists; returns its name,
// or an empty name when no file can be created there. The name is short, so that it fits
// wherever the target's own name fits.
std::string create_temporary(const std::string& path, std::FILE*& file) {
    std::random_device seed;
    std::mt19937 random(seed());
    const fs::path folder = fs::path(path).parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            (folder / (".vardel" + std::to_string(random() % 1000000) + ".tmp")).string();
        file = std::fopen(name.c_str(), "wbx"); // x: fail when the name is taken
        if (file != nullptr) return name;
        std::error_code error;
        if (fs::exists(name, error)) continue;
        break; // the folder itself refuses the file
    }
    file = nullptr;
    return {};
}

// Writes the bytes to a new temporary file beside the target; returns its name, empty on
// failure. An existing target passes its permissions on.
std::string write_temporary(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = nullptr;
    const std::string name = create_temporary(target, file);
    if (file == nullptr) return {};
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = sync_to_disk(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) {
        std::error_code error;
        const fs::file_status old = fs::status(target, error);
        if (!error && fs::exists(old)) fs::permissions(name, old.permissions(), error);
        return name;
    }
    std::remove(name.c_str());
    return {};
}

void remove_all(const std::vector<std::string>& names) {
    for (const std::string& name : names) std::remove(name.c_str());
}

} // namespace

save_status save_files(std::span<const output_file> files) {
    // Everything that can be checked is checked before the first file is replaced, so that a
    // failed rename, which leaves the files before it replaced, is left to races alone.
    std::vector<std::string> targets;
    for (const output_file& file : files) {
        targets.push_back(resolve_target(file.path));
        if (!may_replace(targets.back())) return {false, file.path};
    }
    std::vector<std::string> temporaries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string name = write_temporary(targets[i], files[i].bytes);
        if (name.empty()) {
            remove_all(temporaries);
            return {false, files[i].path};
        }
        temporaries.push_back(std::move(name));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code error;
        fs::rename(temporaries[i], targets[i], error);
        if (error) {
            remove_all({temporaries.begin() + static_cast<std::ptrdiff_t>(i), temporaries.end()});
            return {false, files[i].path};
        }
    }
    return {};
}

} // namespace vardel
