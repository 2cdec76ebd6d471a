// The message of a save that failed: the file, and why the system would not take it.
#include "output/output.h"

#include <cerrno>
#include <system_error>

namespace vardel {
namespace {

// The folder part of a path as it was given.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What the system's refusal means for a file to write.
std::string reason_for_error(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "read-only file system";
    case ENOSPC:
        return "no space left on the device";
    case EDQUOT:
        return "disk quota exceeded";
    case EFBIG:
        return "file too large for the file system or the file size limit (ulimit -f)";
    case ENOTDIR:
        return "a part of its folder is a file, not a folder";
    case ELOOP:
        return "too many links in a row, or a circle of links";
    case ENAMETOOLONG:
        return "the name is too long";
    default: {
        std::string text = std::generic_category().message(error);
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    }
}

std::string reason_for(const save_status& saved) {
    switch (saved.problem) {
    case save_problem::missing_folder:
        return "the folder " + folder_of(saved.failed_path) + " does not exist";
    case save_problem::folder_in_the_way:
        return "a folder of that name is in the way";
    case save_problem::not_a_file:
        return "it is not a regular file but a device, a FIFO or a socket";
    case save_problem::dangling_link:
        return "it is a link that leads to no file";
    case save_problem::refused:
    case save_problem::none:
        break;
    }
    return reason_for_error(saved.error);
}

} // namespace

std::string message_for(const save_status& saved) {
    if (saved.ok) return {};
    return "\nCannot write " + saved.failed_path + ": " + reason_for(saved);
}

} // namespace vardel
