// Fuzz target: the all-or-nothing file output, with the targets in any state and any of its steps
// made to fail. The bytes say how many files there are, what stands at each target now (nothing,
// a file, a link to one, a dangling link, a folder, a FIFO), how long each new file is, and
// then which steps fail: pairs of a step and the how-manieth time it is taken.
#include "fuzz_check.h"
#include "save/save_steps.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace vardel;

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

enum class standing { nothing, file, link_to_file, dangling_link, folder, fifo, kinds };

struct target_case {
    standing now = standing::nothing;
    bytes old_bytes, new_bytes;
};

bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& path, const bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Where the new bytes of target `name` go when it is replaced.
fs::path file_of(const fs::path& dir, const std::string& name, standing now) {
    return now == standing::link_to_file ? dir / ("real_" + name) : dir / name;
}

void set_up(const fs::path& dir, const std::string& name, const target_case& t) {
    switch (t.now) {
    case standing::file:
        write_all(dir / name, t.old_bytes);
        break;
    case standing::link_to_file:
        write_all(dir / ("real_" + name), t.old_bytes);
        fs::create_symlink("real_" + name, dir / name);
        break;
    case standing::dangling_link:
        fs::create_symlink("missing_" + name, dir / name);
        break;
    case standing::folder:
        fs::create_directory(dir / name);
        break;
    case standing::fifo:
        mkfifo((dir / name).c_str(), 0600);
        break;
    default:
        break;
    }
}

bool is_regular_target(standing s) {
    return s == standing::nothing || s == standing::file || s == standing::link_to_file;
}

// A scratch folder, on a memory file system where there is one: flushing to a disk is slow.
fs::path make_scratch() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / "vardel_save_fuzz_XXXXXX").string();
    return mkdtemp(name.data()) != nullptr ? fs::path(name) : fs::path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t count = 1 + data[0] % 4;
    if (size < 1 + 2 * count) return 0;
    std::vector<target_case> cases(count);
    for (std::size_t i = 0; i < count; ++i) {
        cases[i].now = static_cast<standing>(data[1 + 2 * i] % static_cast<int>(standing::kinds));
        const std::size_t length = data[2 + 2 * i] % 64;
        cases[i].old_bytes = bytes(5 + i, static_cast<std::uint8_t>(0xA0 + i));
        for (std::size_t k = 0; k < length; ++k)
            cases[i].new_bytes.push_back(static_cast<std::uint8_t>(i * 64 + k));
    }
    std::set<std::pair<int, int>> failing; // step, occurrence
    for (std::size_t at = 1 + 2 * count; at + 1 < size; at += 2)
        failing.insert({data[at] % 6, data[at + 1] % 4});

    const fs::path dir = make_scratch();
    if (dir.empty()) return 0;
    std::vector<output_file> files;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i));
        set_up(dir, name, cases[i]);
        files.push_back({(dir / name).string(), cases[i].new_bytes});
    }
    int taken[6] = {};
    std::vector<bool> kept_old_failed(count, false); // no second name for this old target
    std::size_t existing_seen = 0;
    const save_fault fails = [&](save_step step) {
        const int s = static_cast<int>(step);
        const bool fail = failing.count({s, taken[s]++}) != 0;
        if (step == save_step::keep_old) { // asked for each existing target in order
            std::size_t i = 0, seen = 0;
            for (; i < count; ++i)
                if (cases[i].now == standing::file || cases[i].now == standing::link_to_file)
                    if (seen++ == existing_seen) break;
            ++existing_seen;
            if (fail && i < count) kept_old_failed[i] = true;
        }
        return fail;
    };
    const save_status status = save_files_with(files, fails);

    bool all_regular = true;
    for (const target_case& t : cases) all_regular = all_regular && is_regular_target(t.now);
    FUZZ_CHECK(status.ok || !status.failed_path.empty());
    // A failure always says why: what stands there, or the system's error.
    FUZZ_CHECK(status.ok || status.problem != save_problem::none);
    FUZZ_CHECK(status.problem != save_problem::refused || status.error != 0);
    if (!all_regular) FUZZ_CHECK(!status.ok);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i));
        const target_case& t = cases[i];
        if (!is_regular_target(t.now)) {
            FUZZ_CHECK(fs::symlink_status(dir / name).type() != fs::file_type::regular);
            continue;
        }
        const fs::path file = file_of(dir, name, t.now);
        const bool was_there = t.now != standing::nothing;
        if (t.now == standing::link_to_file) FUZZ_CHECK(fs::is_symlink(dir / name));
        const bool there = fs::exists(file);
        const bytes now = there ? read_all(file) : bytes{};
        const bool is_new = there && now == t.new_bytes;
        const bool is_old = was_there ? (there && now == t.old_bytes) : !there;
        if (status.ok)
            FUZZ_CHECK(is_new);
        else if (kept_old_failed[i]) // a failed rename after it cannot put this one back
            FUZZ_CHECK(is_new || is_old);
        else
            FUZZ_CHECK(is_old);
    }
    // No temporary file is left, whatever happened.
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        FUZZ_CHECK(!e.path().filename().string().starts_with(".vardel"));
    fs::remove_all(dir);
    return 0;
}
