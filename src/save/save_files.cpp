// All-or-nothing output: a run either replaces every output file whole or leaves them all alone.
#include "save/save_steps.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vardel {
namespace {

// A step that a test makes fail stands for one the system refused with an input/output error.
constexpr int fault_error = EIO;

bool fails_at(const save_fault& fails, save_step step) { return fails && fails(step); }

// 0, or the errno of the write that failed.
int write_all(int file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(file, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC; // a regular file that takes no byte is full
        bytes = bytes.subspan(static_cast<std::size_t>(put));
    }
    return 0;
}

// The contents and the old target's permissions. 0, or the errno of the step that failed. With
// `head_start` the system starts writing them to the disk at once, so that the flushes that
// follow, one per file, wait on one commit of the file system's journal rather than one each.
int fill_temporary(int file, std::span<const std::uint8_t> bytes, const target_place& target,
                   const save_fault& fails, bool head_start) {
    if (fails_at(fails, save_step::write)) return fault_error;
    if (const int error = write_all(file, bytes); error != 0) return error;
    if (target.exists) {
        if (fails_at(fails, save_step::set_mode)) return fault_error;
        if (fchmod(file, target.mode) != 0) return errno;
    }
#if defined(__linux__)
    if (head_start) sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE); // fsync checks
#else
    (void)head_start;
#endif
    return 0;
}

// All of it flushed to the disk, not just to the system, before it may replace a good file. 0,
// or the errno of the flush.
int flush_temporary(int file, const save_fault& fails) {
    if (fails_at(fails, save_step::sync)) return fault_error;
    return fsync(file) == 0 ? 0 : errno;
}

// The folders of the targets, each once, locked in one order (by device and inode) so that two
// runs never wait for each other. flock ties a lock to one opening, so a folder opened twice by
// one run would wait for itself. Folders that cannot be locked are left out.
struct folder_group {
    int folder = -1; // the descriptor of one target's folder
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> names; // the targets in it
};

std::vector<folder_group> group_folders(std::span<const target_place> places) {
    std::vector<folder_group> groups;
    for (const target_place& p : places) {
        struct stat st {};
        if (!p.lockable || fstat(p.folder.fd, &st) != 0) continue;
        auto same = std::find_if(groups.begin(), groups.end(), [&](const folder_group& g) {
            return g.device == st.st_dev && g.inode == st.st_ino;
        });
        if (same == groups.end())
            same = groups.insert(groups.end(), {p.folder.fd, st.st_dev, st.st_ino, {}});
        same->names.push_back(p.name);
    }
    std::sort(groups.begin(), groups.end(), [](const folder_group& a, const folder_group& b) {
        return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    });
    return groups;
}

// Held from before the first rename to after the last, so that runs writing the same targets
// replace them one whole set after the other.
struct folder_locks {
    std::vector<folder_group> groups;

    explicit folder_locks(std::span<const target_place> places) : groups(group_folders(places)) {
        for (folder_group& g : groups)
            while (flock(g.folder, LOCK_EX) != 0)
                if (errno != EINTR) { // a file system without locks: go on unlocked
                    g.folder = -1;
                    break;
                }
    }
    ~folder_locks() {
        for (const folder_group& g : groups)
            if (g.folder >= 0) flock(g.folder, LOCK_UN);
    }
    folder_locks(const folder_locks&) = delete;
    folder_locks& operator=(const folder_locks&) = delete;
};

// A second name for the old target, to put it back with if a later rename fails. Where the
// file system has no hard links the target is replaced without one.
std::string keep_old_target(const target_place& target, const save_fault& fails) {
    if (!target.exists || fails_at(fails, save_step::keep_old)) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name_for(target.name, draw_random());
        if (linkat(target.folder.fd, target.name.c_str(), target.folder.fd, name.c_str(), 0) == 0) {
            register_or_remove(target.folder.fd, name);
            return name;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

// Removes the second names of the old targets that are still there.
void remove_kept(std::span<const target_place> places, std::span<const std::string> kept) {
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!kept[i].empty()) {
            unlinkat(places[i].folder.fd, kept[i].c_str(), 0);
            unregister_name(places[i].folder.fd, kept[i]);
        }
}

// Undoes the first `count` renames: each target gets its old file back, or goes if it was new.
void put_back(std::span<const target_place> places, std::vector<std::string>& kept,
              std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        const target_place& p = places[i];
        if (kept[i].empty()) {
            if (!p.exists) unlinkat(p.folder.fd, p.name.c_str(), 0);
            continue;
        }
        if (renameat(p.folder.fd, kept[i].c_str(), p.folder.fd, p.name.c_str()) == 0) {
            unregister_name(p.folder.fd, kept[i]);
            kept[i].clear();
        }
    }
}

// How far the renames got: `done` targets replaced, or all of them; `error` is the errno of the
// rename that failed.
struct renames {
    std::size_t done = 0;
    int error = 0;
};

// Under the folder locks and lock_saving: every temporary renamed over its target, or on a
// failure every target as it was.
renames replace_targets(std::span<const target_place> places,
                        std::span<const temporary_file> temporaries, const save_fault& fails) {
    // Nothing from the first rename on may fail for lack of memory, which would leave a mix.
    std::vector<std::string> kept;
    kept.reserve(places.size());
    try {
        for (const target_place& p : places) kept.push_back(keep_old_target(p, fails));
    } catch (...) {
        remove_kept(places, kept);
        throw;
    }
    renames r;
    for (; r.done < places.size(); ++r.done) {
        const target_place& p = places[r.done];
        const temporary_file& t = temporaries[r.done];
        if (fails_at(fails, save_step::replace)) {
            r.error = fault_error;
            break;
        }
        if (renameat(p.folder.fd, t.name.c_str(), p.folder.fd, p.name.c_str()) != 0) {
            r.error = errno;
            break;
        }
        unregister_name(p.folder.fd, t.name);
    }
    if (r.done < places.size()) put_back(places, kept, r.done);
    remove_kept(places, kept);
    return r;
}

// The temporaries of one save, removed when it ends (however it ends) but for those that the
// renames took.
struct pending_temporaries {
    std::span<const target_place> places;
    std::vector<temporary_file> files; // files[i] stands in for places[i]
    std::size_t taken = 0;             // the first `taken` were renamed over their targets

    ~pending_temporaries() {
        const std::unique_lock lock = lock_saving();
        for (std::size_t i = taken; i < files.size(); ++i) {
            unlinkat(places[i].folder.fd, files[i].name.c_str(), 0);
            unregister_name(places[i].folder.fd, files[i].name);
        }
    }
};

} // namespace

save_status save_files_with(std::span<const output_file> files, const save_fault& fails) {
    // Everything that can be checked is checked before the first file is written.
    const auto refused = [&](std::size_t i, int error) {
        return save_status{false, files[i].path, save_problem::refused, error};
    };
    std::vector<target_place> places;
    for (const output_file& file : files) {
        save_failure failure;
        std::optional<target_place> place = find_target(file.path, failure);
        if (!place) return {false, file.path, failure.problem, failure.error};
        places.push_back(std::move(*place));
    }
    pending_temporaries pending{places, {}, 0}; // closed before their folders
    pending.files.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<temporary_file> t;
        int error = fault_error;
        if (!fails_at(fails, save_step::create)) {
            const std::unique_lock lock = lock_saving();
            t = create_temporary(places[i], error);
        }
        if (!t) return refused(i, error);
        pending.files.push_back(std::move(*t));
        if (const int error = fill_temporary(pending.files.back().file.fd, files[i].bytes,
                                             places[i], fails, files.size() > 1);
            error != 0)
            return refused(i, error);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (const int error = flush_temporary(pending.files[i].file.fd, fails); error != 0)
            return refused(i, error);
    const folder_locks locks(places);
    {
        // A signal now waits until every target is replaced or put back.
        const std::unique_lock lock = lock_saving();
        for (const folder_group& g : locks.groups)
            if (g.folder >= 0) remove_stale_temporaries(g.folder, g.names);
        const renames r = replace_targets(places, pending.files, fails);
        pending.taken = r.done;
        if (r.done < files.size()) return refused(r.done, r.error);
    }
    return {};
}

save_status save_files(std::span<const output_file> files) { return save_files_with(files, {}); }

} // namespace vardel
