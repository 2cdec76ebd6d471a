// Running mednafen and reading its QuickTime recording.
#include "consoles/mednafen_run.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs a ROM in mednafen as a child process and returns the last video frame of its recording. The
// run starts the emulator, watches the recording grow on disk, ends the process and only then
// parses the file, so the parser sees a finished recording. Parsing goes down through nested atoms
// to the sample description for the frame's size, then takes that many bytes from the end of the
// media data. A picture without pixels means failure, with the reason in `error`.
extern char** environ;

namespace vardel::test {
namespace {

namespace fs = std::filesystem;

// Big-endian: the bytes 01 40 give 0x0140 = 320. The caller must make sure that `at + count` lies
// within `b`, and a `count` above 8 would push the first bytes out of the result.
std::uint64_t read_be(const std::vector<std::uint8_t>& b, std::size_t at, int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// One QuickTime atom: its type and where its contents lie in the file.
struct atom {
    std::string type;
    // File offsets, `end` exclusive. `start` is past the atom's header, so the pair can be
    // searched directly for child atoms.
    std::uint64_t start = 0, end = 0;
};

// The atoms in [start, end) of `file`, one level deep.
std::vector<atom> list_atoms(std::ifstream& file, std::uint64_t start, std::uint64_t end) {
    std::vector<atom> atoms;
    for (std::uint64_t at = start; at + 8 <= end;) {
        std::vector<std::uint8_t> head(16);
        // Reading 16 bytes can run past the end of the file when the last atom is short; that sets
        // the stream's fail state, which would make the next seek fail.
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        file.read(reinterpret_cast<char*>(head.data()), 16);
        std::uint64_t size = read_be(head, 0, 4), header = 8;
        if (size == 1) size = read_be(head, 8, 8), header = 16; // a 64-bit size follows
        if (size == 0) size = end - at;                         // to the end of the file
        // A size counts its own header, so a smaller one is malformed, as is one reaching past the
        // parent. The atoms found before it are still returned.
        if (size < header || at + size > end) break;
        atoms.push_back({std::string(head.begin() + 4, head.begin() + 8), at + header, at + size});
        at += size;
    }
    return atoms;
}

// Only direct children of `parent` are searched, and the first of the type wins.
std::optional<atom> find_atom(std::ifstream& file, const atom& parent, const std::string& type) {
    for (const atom& a : list_atoms(file, parent.start, parent.end))
        if (a.type == type) return a;
    return std::nullopt;
}

// All `count` bytes or none: a short read gives an empty vector, which callers take as failure.
std::vector<std::uint8_t> read_span(std::ifstream& file, std::uint64_t at, std::uint64_t count) {
    std::vector<std::uint8_t> bytes(count);
    file.clear();
    file.seekg(static_cast<std::streamoff>(at));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (!file) bytes.clear();
    return bytes;
}

// The last frame of a recording of one track of uncompressed 24-bit RGB ('raw ') and no sound,
// which mednafen writes as the frames come, one after another in the media data.
picture read_last_frame(const fs::path& movie, std::uint64_t& recorded, std::string& error) {
    std::ifstream file(movie, std::ios::binary);
    // A file that did not open counts as size 0, so no atoms are found and the missing-atom error
    // below reports it.
    const std::uint64_t size = file ? fs::file_size(movie) : 0;
    const atom whole{"", 0, size};
    const std::optional<atom> mdat = find_atom(file, whole, "mdat");
    const std::optional<atom> moov = find_atom(file, whole, "moov");
    std::optional<atom> stsd;
    if (moov)
        if (std::optional<atom> a = find_atom(file, *moov, "trak"))
            if ((a = find_atom(file, *a, "mdia")))
                if ((a = find_atom(file, *a, "minf")))
                    if ((a = find_atom(file, *a, "stbl"))) stsd = find_atom(file, *a, "stsd");
    if (!mdat || !stsd) {
        error = "the recording has no media data or no sample description";
        return {};
    }
    // stsd: version and flags, the entry count, then the first entry's size, format, 6 reserved
    // bytes, its data reference, version, revision, vendor, two qualities, width and height.
    const std::vector<std::uint8_t> d = read_span(file, stsd->start, 44);
    if (d.size() < 44 || std::string(d.begin() + 12, d.begin() + 16) != "raw ") {
        error = "the recording is not uncompressed RGB";
        return {};
    }
    const int width = static_cast<int>(read_be(d, 40, 2)),
              height = static_cast<int>(read_be(d, 42, 2));
    // Widened before multiplying, as two 16-bit sides times 3 can exceed 32 bits. A 320 x 224
    // frame takes 215040 bytes.
    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(width) * height * 3;
    const std::uint64_t data = mdat->end - mdat->start;
    // The last frame is located by counting back from the end, which is right only if the data is
    // a whole number of frames.
    if (frame_bytes == 0 || data < frame_bytes || data % frame_bytes != 0) {
        error = "the recording's media data is not whole " + std::to_string(width) + "x" +
                std::to_string(height) + " frames";
        return {};
    }
    recorded = data / frame_bytes;
    const std::vector<std::uint8_t> rgb = read_span(file, mdat->end - frame_bytes, frame_bytes);
    if (rgb.empty()) {
        error = "cannot read the recording's last frame";
        return {};
    }
    picture frame{width, height, {}};
    frame.pixels.reserve(static_cast<std::size_t>(width) * height);
    // The byte order is reversed within each pixel: the third byte goes first into the pixel's
    // initializer.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        frame.pixels.push_back({rgb[i + 2], rgb[i + 1], rgb[i]});
    return frame;
}

} // namespace

// The first executable match in PATH wins, then Debian's games directory, which PATH may lack; an
// empty path means none was found.
fs::path find_mednafen() {
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (std::size_t from = 0; from <= dirs.size();) {
            std::size_t to = dirs.find(':', from);
            if (to == std::string::npos) to = dirs.size();
            const fs::path candidate = fs::path(dirs.substr(from, to - from)) / "mednafen";
            // An empty PATH entry leaves the bare name without a parent, and is skipped rather
            // than taken as the current directory.
            if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0)
                return candidate;
            from = to + 1;
        }
    }
    const fs::path debian = "/usr/games/mednafen";
    return access(debian.c_str(), X_OK) == 0 ? debian : fs::path();
}

picture record_last_frame(const fs::path& mednafen, const fs::path& rom, const fs::path& work,
                          int frames, std::string& error) {
    fs::create_directories(work / "home");
    const fs::path movie = work / "frames.mov", log = work / "mednafen.log";
    // The wait below goes by this file's size, so a recording left from an earlier run would end
    // it too soon.
    fs::remove(movie);
    // Its own settings folder, so that no user's settings change the run.
    std::vector<std::string> env = {"HOME=" + (work / "home").string(),
                                    "MEDNAFEN_HOME=" + (work / "home").string(),
                                    "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // Of the caller's environment only these two variables reach the child.
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.starts_with("PATH=") || var.starts_with("LANG=")) env.push_back(var);
    }
    // Without sound and without throttling the frames come as fast as mednafen makes them.
    std::vector<std::string> args = {mednafen.string(),
                                     "-sound",
                                     "0",
                                     "-nothrottle",
                                     "1",
                                     "-autosave",
                                     "0",
                                     "-cheats",
                                     "0",
                                     "-qtrecord",
                                     movie.string(),
                                     "-qtrecord.vcodec",
                                     "raw",
                                     rom.string()};
    // The pointers refer into the strings of `words`, so `args` and `env` must stay unchanged
    // until the spawn; the closing null ends the list as posix_spawn requires.
    const auto pointers = [](std::vector<std::string>& words) {
        std::vector<char*> p;
        for (std::string& w : words) p.push_back(w.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added, so stderr joins the log only because stdout was opened
    // on it first.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + mednafen.string();
        return {};
    }
    // Enough bytes for `frames` of the largest frame mednafen records of these consoles.
    constexpr std::uintmax_t largest_frame = 1280u * 480u * 3u;
    // For 30 frames this is 64 + 30 * 1843200 = 55296064 bytes. Smaller frames just mean that more
    // than `frames` are recorded before the stop.
    const std::uintmax_t enough = 64 + static_cast<std::uintmax_t>(frames) * largest_frame;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    bool exited = false;
    // Ends when the child exits, when the file is large enough or when 30 seconds have passed; the
    // last case is judged later by the frames recorded.
    while (std::chrono::steady_clock::now() < give_up) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::error_code ec;
        // On an error, such as the file not existing yet, file_size returns the largest value, so
        // the size test alone would pass; `ec` rules that out.
        if (fs::file_size(movie, ec) >= enough && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child already reaped above must not be signalled or waited for again, since its pid may
    // belong to another process.
    if (!exited) {
        // mednafen ends on SIGTERM as on its exit key: it closes the recording with its index.
        kill(pid, SIGTERM);
        // Blocks until the child is gone, so the recording and the log are complete when read.
        waitpid(pid, &status, 0);
    }
    std::ifstream in(log);
    const std::string messages((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // An exit before the stop signal is a failure whatever was recorded.
    if (exited) {
        error = "mednafen stopped by itself:\n" + messages;
        return {};
    }
    std::uint64_t recorded = 0;
    picture frame = read_last_frame(movie, recorded, error);
    fs::remove(movie);
    // Reached when the time ran out first; clearing the frame turns a readable but too short
    // recording into a failure.
    if (!frame.pixels.empty() && recorded < static_cast<std::uint64_t>(frames)) {
        error = "mednafen recorded " + std::to_string(recorded) + " frames in 30 s";
        frame = {};
    }
    if (frame.pixels.empty()) error += "\n" + messages;
    return frame;
}

} // namespace vardel::test
