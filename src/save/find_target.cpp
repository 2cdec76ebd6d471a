// Where an output path leads: links followed one at a time from open folders, so that neither a
// dangling link nor a device behind one is ever replaced by a file.
#include "save/save_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardel {
namespace {

// As the system's SYMLOOP_MAX: more links than this in a row are taken for a circle.
constexpr int most_links = 40;

struct split_path {
    std::string folder; // "." when the path names no folder
    std::string name;
};

split_path split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Opens `path` relative to the folder `base` (or the working folder): for reading where it
// can, since only then can it be locked, else only as a place to name files in.
bool open_folder(int base, const std::string& path, target_place& place) {
    const int read = openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    place.lockable = read >= 0;
    place.folder =
        unique_fd(read >= 0 ? read : openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return place.folder.fd >= 0;
}

std::optional<std::string> read_link(int folder, const std::string& name, std::size_t size) {
    std::string text(size + 1, '\0');
    const ssize_t got = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) >= text.size()) { // it changed since it was measured
        errno = EAGAIN;
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(got));
    return text;
}

} // namespace

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

unique_fd::~unique_fd() {
    if (fd >= 0) close(fd);
}

std::optional<target_place> find_target(const std::string& path, save_failure& failure) {
    const auto fail = [&](save_problem problem, int error = 0) {
        failure = {problem, error};
        return std::nullopt;
    };
    split_path part = split(path);
    target_place place;
    if (!open_folder(AT_FDCWD, part.folder, place))
        return errno == ENOENT ? fail(save_problem::missing_folder)
                               : fail(save_problem::refused, errno);
    for (int links = 0; links <= most_links; ++links) {
        // A path that ends in a slash names a folder.
        if (part.name.empty()) return fail(save_problem::folder_in_the_way);
        place.name = part.name;
        struct stat st {};
        if (fstatat(place.folder.fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the name itself may be new: a link to a missing file is refused, as cp
            // refuses to write through one.
            if (errno != ENOENT) return fail(save_problem::refused, errno);
            if (links > 0) return fail(save_problem::dangling_link);
            return place;
        }
        if (S_ISREG(st.st_mode)) {
            if (faccessat(place.folder.fd, place.name.c_str(), W_OK, 0) != 0)
                return fail(save_problem::refused, errno);
            place.exists = true;
            place.mode = st.st_mode & 07777;
            return place;
        }
        if (S_ISDIR(st.st_mode)) return fail(save_problem::folder_in_the_way);
        if (!S_ISLNK(st.st_mode)) return fail(save_problem::not_a_file); // device, FIFO, socket
        const std::optional<std::string> text =
            read_link(place.folder.fd, place.name, static_cast<std::size_t>(st.st_size));
        if (!text) return fail(save_problem::refused, errno);
        // The link's text is relative to the folder that holds the link.
        part = split(*text);
        target_place next;
        if (!open_folder(place.folder.fd, part.folder, next))
            return errno == ENOENT ? fail(save_problem::dangling_link)
                                   : fail(save_problem::refused, errno);
        place = std::move(next);
    }
    return fail(save_problem::refused, ELOOP);
}

std::optional<file_identity> identify_file(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return file_identity{st.st_dev, st.st_ino, {}};
    if (errno != ENOENT) return std::nullopt;
    save_failure ignored;
    const std::optional<target_place> place = find_target(path, ignored);
    if (!place) return std::nullopt;
    // A file made between the two looks is named by its inode, as a later look would name it.
    if (place->exists) {
        if (fstatat(place->folder.fd, place->name.c_str(), &st, 0) != 0) return std::nullopt;
        return file_identity{st.st_dev, st.st_ino, {}};
    }
    if (fstat(place->folder.fd, &st) != 0) return std::nullopt;
    return file_identity{st.st_dev, st.st_ino, place->name};
}

} // namespace vardel
