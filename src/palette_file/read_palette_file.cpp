// The palette file reader: GBA .pal files and the GIMP and JASC-PAL text palettes.
#include "palette_file/palette_file.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vardel {
namespace {

// Far more than 256 colors in any of the formats: a larger file is no palette of a run.
constexpr std::size_t max_file_bytes = 1 << 20;

constexpr const char* gimp_format = "GIMP palette";
constexpr const char* jasc_format = "JASC-PAL palette";

// Editors on Windows may begin a UTF-8 text file with this byte-order mark.
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// The message for a path that cannot be opened or read, by the system's error number.
std::string open_fault(const std::string& path, int error) {
    if (error == ENOENT || error == ENOTDIR) return "\nPalette file not found: " + path;
    const std::string reason = error == EACCES || error == EPERM
                                   ? "permission denied"
                                   : std::generic_category().message(error);
    return "\nPalette file " + path + " cannot be read: " + reason;
}

// The message for a path at which something other than a regular file stands.
std::string kind_fault(const std::string& path, mode_t mode) {
    const char* kind = S_ISDIR(mode)                    ? "a folder"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISFIFO(mode)                 ? "a FIFO"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "something else";
    return "\nPalette file " + path + " is " + kind + ", not a file";
}

// An open file, closed at the end of its scope.
struct descriptor {
    int fd = -1;
    ~descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Reads up to `limit` bytes of the regular file at `path` into `bytes`; returns the message
// when it cannot. Anything else is refused before it is opened: a FIFO would wait for a writer,
// a device give no bytes or endless ones. The file is opened without waiting and looked at
// again, in case something else came to stand at the path in between.
std::string read_regular_file(const std::string& path, std::size_t limit, std::string& bytes) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return open_fault(path, errno);
    if (!S_ISREG(status.st_mode)) return kind_fault(path, status.st_mode);
    const descriptor in{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (in.fd < 0) return open_fault(path, errno);
    if (fstat(in.fd, &status) != 0) return open_fault(path, errno);
    if (!S_ISREG(status.st_mode)) return kind_fault(path, status.st_mode);
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = read(in.fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return open_fault(path, errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return {};
}

// The text palette whose first line `text` begins with, or null.
const char* text_format_of(std::string_view text) {
    if (text.starts_with("GIMP Palette")) return gimp_format;
    if (text.starts_with("JASC-PAL")) return jasc_format;
    return nullptr;
}

// The start of UTF-16 text after its byte-order mark (either byte order), as far as it is
// ASCII: enough to know a text palette by its first line. Empty without the mark.
std::string ascii_start_of_utf16(std::string_view bytes) {
    const bool little = bytes.starts_with("\xFF\xFE");
    if (!little && !bytes.starts_with("\xFE\xFF")) return {};
    std::string text;
    constexpr std::size_t enough = 16; // longer than "GIMP Palette"
    for (std::size_t at = 2; at + 1 < bytes.size() && text.size() < enough; at += 2) {
        const auto low = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
        const auto high = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
        if (high != 0 || low == 0 || low >= 0x80) break;
        text.push_back(static_cast<char>(low));
    }
    return text;
}

// The colors a file holds, in its order, or the reason it holds none.
struct file_colors {
    const char* format = "";
    std::vector<color6> colors;
    std::string fault; // empty when the colors were read
};

file_colors read_gba_colors(std::string_view bytes, const palette_format& format) {
    file_colors f{format.name, {}, {}};
    if (bytes.size() % 2 != 0) {
        f.fault = std::to_string(bytes.size()) + " bytes, not a whole number of 2-byte colors";
        return f;
    }
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        const auto low = static_cast<unsigned char>(bytes[at + (format.big_endian ? 1 : 0)]);
        const auto high = static_cast<unsigned char>(bytes[at + (format.big_endian ? 0 : 1)]);
        const unsigned entry = low | static_cast<unsigned>(high) << 8;
        // The GBA's red in bits 0-4, green in 5-9, blue in 10-14; bit 15 means nothing to it.
        const auto level = [&](int shift) {
            return level_of_step(static_cast<int>(entry >> shift) & ((1 << format.bits) - 1),
                                 format.bits);
        };
        f.colors.push_back(
            {level(format.blue_shift), level(format.green_shift), level(format.red_shift)});
    }
    return f;
}

std::string_view trim(std::string_view line) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    return line;
}

// Three 8-bit levels, red, green, blue, at the start of `line`; a name may follow (GIMP).
std::optional<color6> parse_rgb(std::string_view line) {
    int levels[3] = {};
    const char* p = line.data();
    const char* end = line.data() + line.size();
    for (int& level : levels) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        const auto [next, error] = std::from_chars(p, end, level);
        if (error != std::errc{} || level < 0 || level > 255) return std::nullopt;
        p = next;
    }
    if (p < end && *p != ' ' && *p != '\t') return std::nullopt;
    const auto narrow = [](int level) { return static_cast<std::uint8_t>(level >> 2); };
    return color6{narrow(levels[2]), narrow(levels[1]), narrow(levels[0])};
}

// The lines of a text file, without their ends.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(trim(text.substr(0, end)));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// "GIMP Palette", then "Name:" and "Columns:" lines, comments and "R G B name" lines.
file_colors read_gimp_colors(std::span<const std::string_view> lines) {
    file_colors f{gimp_format, {}, {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty() || line.front() == '#' || line.starts_with("Name:") ||
            line.starts_with("Columns:"))
            continue;
        const std::optional<color6> c = parse_rgb(line);
        if (!c) {
            f.fault = "line " + std::to_string(i + 1) + " is not a color";
            return f;
        }
        f.colors.push_back(*c);
    }
    return f;
}

// "JASC-PAL", the version "0100", the number of colors, then one "R G B" line per color.
file_colors read_jasc_colors(std::span<const std::string_view> lines) {
    file_colors f{jasc_format, {}, {}};
    int count = -1;
    if (lines.size() >= 3 && lines[1] == "0100")
        std::from_chars(lines[2].data(), lines[2].data() + lines[2].size(), count);
    if (count < 0) {
        f.fault = "no version 0100 and color count after its first line";
        return f;
    }
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const std::optional<color6> c = parse_rgb(lines[i]);
        if (!c) {
            f.fault = "line " + std::to_string(i + 1) + " is not a color";
            return f;
        }
        f.colors.push_back(*c);
    }
    if (f.colors.size() != static_cast<std::size_t>(count))
        f.fault = "its count says " + std::to_string(count) + " colors, and it holds " +
                  std::to_string(f.colors.size());
    return f;
}

file_colors read_colors(std::string_view bytes, const palette_format& format) {
    // The mark alone does not make text: a .pal may begin with those bytes as colors.
    if (bytes.starts_with(utf8_mark) && text_format_of(bytes.substr(utf8_mark.size())))
        bytes.remove_prefix(utf8_mark.size());
    if (text_format_of(bytes)) {
        const std::vector<std::string_view> lines = split_lines(bytes);
        return lines[0] == "GIMP Palette" ? read_gimp_colors(lines) : read_jasc_colors(lines);
    }
    return read_gba_colors(bytes, format);
}

// "1 color", "2 colors".
std::string count_of(std::size_t n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

std::string expected_colors(int pal_cnt, int pal_slots, int padded_slots) {
    const auto cnt = static_cast<std::size_t>(pal_cnt), slots = static_cast<std::size_t>(pal_slots);
    std::string text = count_of(cnt, "palette") + " of " + count_of(slots, "color") + " (" +
                       std::to_string(cnt * slots);
    if (pal_slots < padded_slots)
        text += ", or " + std::to_string(cnt * static_cast<std::size_t>(padded_slots)) +
                (cnt == 1 ? " padded" : " with each padded") + " to " +
                std::to_string(padded_slots);
    return text + ")";
}

} // namespace

int read_palette_file(const std::string& path, int pal_cnt, int pal_slots, palette_file& result,
                      std::ostream& messages, const palette_format& format) {
    std::string bytes;
    if (const std::string fault = read_regular_file(path, max_file_bytes + 1, bytes);
        !fault.empty()) {
        messages << fault;
        return 1;
    }
    if (bytes.size() > max_file_bytes) {
        messages << "\nPalette file " << path << " is too large for palettes";
        return 1;
    }
    // Its colors could be read, but a palette saved so is rare enough that asking for UTF-8,
    // which every editor writes, serves better than a second text reader.
    if (const char* format = text_format_of(ascii_start_of_utf16(bytes))) {
        messages << "\nPalette file " << path << " is a " << format
                 << " in UTF-16: save it as UTF-8";
        return 1;
    }
    const file_colors f = read_colors(bytes, format);
    if (!f.fault.empty()) {
        messages << "\nBroken palette file " << path << " (" << f.format << "): " << f.fault;
        return 1;
    }
    const auto packed = static_cast<std::size_t>(pal_cnt) * static_cast<std::size_t>(pal_slots);
    const auto padded =
        static_cast<std::size_t>(pal_cnt) * static_cast<std::size_t>(format.padded_slots);
    // A palette's place in the file: pal_slots entries each, or banks of padded_slots.
    std::size_t stride = 0;
    if (f.colors.size() == packed)
        stride = static_cast<std::size_t>(pal_slots);
    else if (pal_slots < format.padded_slots && f.colors.size() == padded)
        stride = static_cast<std::size_t>(format.padded_slots);
    if (stride == 0) {
        messages << "\nPalette file " << path << " holds " << count_of(f.colors.size(), "color")
                 << " (" << f.format << "), expected "
                 << expected_colors(pal_cnt, pal_slots, format.padded_slots);
        return 1;
    }
    std::vector<palette> palette_set(static_cast<std::size_t>(pal_cnt));
    for (std::size_t g = 0; g < palette_set.size(); ++g) {
        const auto first = f.colors.begin() + static_cast<std::ptrdiff_t>(g * stride);
        palette_set[g].assign(first, first + pal_slots);
    }
    result = {std::move(palette_set), f.format == format.name && format.bits == gba_color_bits};
    return 0;
}

} // namespace vardel
