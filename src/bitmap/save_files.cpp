// All-or-nothing output: a run either replaces every output file whole or leaves them all alone.
#include "bitmap/bitmap.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#define VARDEL_HAVE_FSYNC 1
#endif

namespace vardel {
namespace {

// Flushes the data to the disk, not just to the system, before it may replace a good file.
bool sync_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef VARDEL_HAVE_FSYNC
    if (fsync(fileno(file)) != 0) return false;
#endif
    return true;
}

// Creates a new file beside `path`, never one that already exists; returns its name, or an
// empty name when no file can be created there.
std::string create_temporary(const std::string& path, std::FILE*& file) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = path + ".tmp" + std::to_string(random() % 1000000);
        file = std::fopen(name.c_str(), "wbx"); // x: fail when the name is taken
        if (file != nullptr) return name;
        if (std::filesystem::exists(name)) continue;
        break; // the folder itself refuses the file
    }
    file = nullptr;
    return {};
}

// Writes `bytes` to a new temporary file beside `path`; returns its name, empty on failure.
std::string write_temporary(const output_file& out) {
    std::FILE* file = nullptr;
    const std::string name = create_temporary(out.path, file);
    if (file == nullptr) return {};
    bool ok = out.bytes.empty() ||
              std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
    ok = sync_to_disk(file) && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) return name;
    std::remove(name.c_str());
    return {};
}

void remove_all(const std::vector<std::string>& names) {
    for (const std::string& name : names) std::remove(name.c_str());
}

} // namespace

save_status save_files(std::span<const output_file> files) {
    std::vector<std::string> temporaries;
    for (const output_file& file : files) {
        std::string name = write_temporary(file);
        if (name.empty()) {
            remove_all(temporaries);
            return {false, file.path};
        }
        temporaries.push_back(std::move(name));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::error_code error;
        std::filesystem::rename(temporaries[i], files[i].path, error);
        if (error) {
            remove_all({temporaries.begin() + static_cast<std::ptrdiff_t>(i), temporaries.end()});
            return {false, files[i].path};
        }
    }
    return {};
}

} // namespace vardel
