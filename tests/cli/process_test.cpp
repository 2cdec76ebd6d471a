// The program as a process: what signals and a closed standard output do to a run, and runs
// racing for one output name.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vardel {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// Starts the program (through the shell when `shell_prefix` is given) with its standard output
// on `out`, or dropped.
pid_t start(const std::vector<std::string>& args, int out = -1,
            const std::string& shell_prefix = "") {
    std::vector<std::string> argv{VARDEL_EXECUTABLE};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!shell_prefix.empty()) {
        std::string command = shell_prefix + " exec";
        for (const std::string& a : argv) command += " '" + a + "'";
        argv = {"/bin/sh", "-c", command};
    }
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".vardel")) names.push_back(e.path());
    return names;
}

const std::string odd_size = std::string(VARDEL_IMAGES_DIR) + "/odd_size.bmp";

// The cropping notice goes to a pipe that nobody reads: the run goes on and its status is the
// run's own, not death by SIGPIPE.
TEST(vardel_executable, ignores_a_standard_output_that_nobody_reads) {
    test::temp_dir dir;
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"-r", "4", "0", odd_size, dir / "out"}, 0}, {{"17", "0", odd_size, dir / "out"}, 1}};
    for (const auto& [args, expected] : cases) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const int status = wait_for(start(args, ends[1]));
        close(ends[1]);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), expected);
    }
    EXPECT_GT(fs::file_size(dir / "out.map"), 0u);
}

struct raw_set {
    bytes gfx, map, pal;
    friend bool operator==(const raw_set&, const raw_set&) = default;
};

raw_set read_set(const std::string& base) {
    return {test::read_file(base + ".gfx"), test::read_file(base + ".map"),
            test::read_file(base + ".pal")};
}

// Waits until a temporary file appears in the folder that `watch` watches; false after 20 s.
bool wait_for_a_temporary(int watch) {
    alignas(inotify_event) char buffer[4096];
    pollfd ready{watch, POLLIN, 0};
    while (poll(&ready, 1, 20000) == 1) {
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && std::string_view(e->name).starts_with(".vardel")) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

// Stops the run as soon as its first temporary file appears; false when it had ended by then,
// or no temporary came in 20 s.
bool stop_at_the_first_temporary(pid_t pid, int watch) {
    if (!wait_for_a_temporary(watch)) return false;
    kill(pid, SIGSTOP);
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
           info.si_code == CLD_STOPPED;
}

// A signal as soon as the first temporary file appears: the run ends by that signal, leaves no
// temporary, and the outputs are either all the old ones or all the new ones. Every signal whose
// default action ends a process, but SIGPROF (profilers') and those that cannot be caught; no
// core file for those that would write one. The run is stopped while the signal is sent, so that
// a loaded machine cannot let it finish first (a round where it did is run again).
TEST(vardel_executable, ends_by_a_signal_during_the_write_leaving_one_set_and_no_temporary) {
    test::temp_dir dir;
    test::write_file(dir / "in.bmp", test::encode_bmp24(test::noise_picture(512, 512, 5)));
    std::ostringstream ignored;
    const std::string in = dir / "in.bmp", reference = dir / "new";
    const std::string_view args[] = {"-r", "16", "0", in, reference};
    ASSERT_EQ(run_vardel(args, ignored), 0);
    const raw_set old_set{{1}, {2}, {3}}, new_set = read_set(dir / "new");
    for (const int sig :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU}) {
        bool stopped = false;
        for (int round = 0; round < 10 && !stopped; ++round) {
            test::write_file(dir / "out.gfx", old_set.gfx);
            test::write_file(dir / "out.map", old_set.map);
            test::write_file(dir / "out.pal", old_set.pal);
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);
            const pid_t pid =
                start({"-r", "16", "0", dir / "in.bmp", dir / "out"}, -1, "ulimit -c 0;");
            stopped = stop_at_the_first_temporary(pid, watch);
            close(watch);
            if (stopped) {
                kill(pid, sig);
                kill(pid, SIGCONT);
            }
            const int status = wait_for(pid);
            if (!stopped) continue;
            ASSERT_TRUE(WIFSIGNALED(status))
                << "signal " << sig << ", exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), sig);
            EXPECT_EQ(temporaries_in(dir.path), std::vector<std::string>{}) << sig;
            const raw_set now = read_set(dir / "out");
            EXPECT_TRUE(now == old_set || now == new_set) << sig;
        }
        EXPECT_TRUE(stopped) << "the run always ended before a signal " << sig << " could come";
    }
}

// SIGKILL cannot be caught: what the killed run leaves, the next run to the same outputs removes.
TEST(vardel_executable, removes_what_a_killed_run_left_for_the_same_outputs) {
    test::temp_dir dir;
    test::write_file(dir / "in.bmp", test::encode_bmp24(test::noise_picture(512, 512, 7)));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);
    const pid_t killed = start({"-r", "16", "0", dir / "in.bmp", dir / "out"});
    ASSERT_TRUE(wait_for_a_temporary(watch));
    kill(killed, SIGKILL);
    wait_for(killed);
    close(watch);
    const int status = wait_for(start({"-r", "16", "0", dir / "in.bmp", dir / "out"}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(temporaries_in(dir.path), std::vector<std::string>{});
}

// Under nohup, or in the background of a script, a signal that was ignored from the start stays
// ignored.
TEST(vardel_executable, keeps_ignoring_a_signal_ignored_from_the_start) {
    test::temp_dir dir;
    test::write_file(dir / "in.bmp", test::encode_bmp24(test::noise_picture(512, 512, 6)));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The shell prints once the signal is ignored and the program is about to start.
    const pid_t pid =
        start({"16", "0", dir / "in.bmp", dir / "out"}, ends[1], "trap '' HUP; echo >&1;");
    close(ends[1]);
    char line = 0;
    ASSERT_EQ(read(ends[0], &line, 1), 1);
    close(ends[0]);
    kill(pid, SIGHUP);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(dir / "out.bmp"));
}

// Sixteen runs with different palettes write one output name at once: the files left are the
// whole set of one run. scripts/race_outputs.sh repeats this for many rounds.
TEST(vardel_executable, runs_racing_for_one_name_leave_the_whole_set_of_one) {
    test::temp_dir dir;
    const std::string example = std::string(VARDEL_EXAMPLES_DIR) + "/screen24.bmp";
    constexpr int runs = 16;
    std::vector<raw_set> sets;
    for (int pal_cnt = 1; pal_cnt <= runs; ++pal_cnt) {
        const std::string count = std::to_string(pal_cnt), reference = dir / ("ref" + count);
        const std::string_view args[] = {"-r", count, "0", example, reference};
        std::ostringstream ignored;
        ASSERT_EQ(run_vardel(args, ignored), 0);
        sets.push_back(read_set(reference));
    }
    for (int round = 0; round < 2; ++round) {
        std::vector<pid_t> pids;
        for (int pal_cnt = 1; pal_cnt <= runs; ++pal_cnt)
            pids.push_back(start({"-r", std::to_string(pal_cnt), "0", example, dir / "out"}));
        for (const pid_t pid : pids) {
            const int status = wait_for(pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const bool one_run =
            std::find(sets.begin(), sets.end(), read_set(dir / "out")) != sets.end();
        EXPECT_TRUE(one_run) << "round " << round << ": the files of different runs";
        EXPECT_EQ(temporaries_in(dir.path), std::vector<std::string>{});
    }
}

} // namespace
} // namespace vardel
