// The manual page is the one reference: every option that --help prints has an entry there, and
// groff renders it without a warning; the README shows the help as it is. No text a user reads
// names the developers' own folders.
#include "cli/cli.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vardel {
namespace {

namespace fs = std::filesystem;

const fs::path source = VARDEL_SOURCE_DIR;

std::string read_text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The tags of the entries of the section OPTIONS, each without its font macro: the lines after
// .TP and each .TQ.
std::vector<std::string> list_option_tags(const std::string& page) {
    std::vector<std::string> tags;
    std::istringstream lines(page);
    bool in_options = false, tag_next = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
        if (in_options && tag_next) tags.push_back(line.substr(line.find(' ') + 1));
        tag_next = line == ".TP" || line == ".TQ";
    }
    return tags;
}

// An option as the page writes it: every dash escaped.
std::string escaped(std::string_view option) {
    std::string text;
    for (const char c : option) text += c == '-' ? std::string("\\-") : std::string(1, c);
    return text;
}

// The options of the help: each line that begins with two spaces and a dash, up to "=" or space.
std::vector<std::string> list_help_options() {
    std::vector<std::string> options;
    std::istringstream lines(help_text());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  -"))
            options.push_back(line.substr(2, line.find_first_of("= ", 2) - 2));
    return options;
}

TEST(manual_page, has_an_entry_for_every_option_of_the_help) {
    const std::vector<std::string> tags = list_option_tags(read_text(source / "doc/vardel.1"));
    const std::vector<std::string> options = list_help_options();
    EXPECT_GE(options.size(), 15u);
    for (const std::string& option : options) {
        const std::string written = escaped(option);
        // The tag begins with the whole option, not with the start of a longer one.
        const bool found = std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
            if (!tag.starts_with(written)) return false;
            const std::size_t end = written.size();
            return end == tag.size() || (tag.compare(end, 2, "\\-") != 0 &&
                                         std::isalnum(static_cast<unsigned char>(tag[end])) == 0);
        });
        EXPECT_TRUE(found) << option << " has no entry in the OPTIONS of doc/vardel.1";
    }
}

// What groff says while it renders the page with `arguments`: its warnings.
std::string run_groff(const std::string& arguments) {
    const std::string command = "groff -man -ww " + arguments + " '" +
                                (source / "doc/vardel.1").string() + "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    pclose(pipe);
    return output;
}

TEST(manual_page, renders_without_a_warning) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no groff: install groff-base (scripts/setup.sh --tools)";
    EXPECT_EQ(run_groff("-z"), "");
    // As man shows it on a terminal of 80 columns and of 60.
    EXPECT_EQ(run_groff("-Tutf8 -rLL=80n"), "");
    EXPECT_EQ(run_groff("-Tutf8 -rLL=60n"), "");
}

// The README shows the options as --help prints them, so that it stays true as options come.
TEST(readme, shows_the_options_as_the_help_prints_them) {
    EXPECT_NE(read_text(source / "README.md").find("```\n" + help_text() + "```\n"),
              std::string::npos)
        << "README.md should hold the output of vardel --help in a block of its own";
}

// A user has neither the developers' folder beside the repository nor their machine.
TEST(user_texts, name_no_folder_or_machine_of_the_developers) {
    const std::string beside = std::string("..") + "/shared"; // the developers' folder
    std::vector<fs::path> texts = {source / "README.md", source / "CONTRIBUTING.md",
                                   source / "doc/vardel.1"};
    for (const fs::directory_entry& e : fs::directory_iterator(source / "docs"))
        if (e.path().extension() == ".md") texts.push_back(e.path());
    for (const fs::path& path : texts) {
        if (!fs::exists(path)) continue;
        const std::string text = read_text(path);
        for (const std::string& word : {beside, std::string("this machine")})
            EXPECT_EQ(text.find(word), std::string::npos) << path << " names " << word;
    }
    for (const std::string& text : {help_text(), usage_text()})
        EXPECT_EQ(text.find(beside), std::string::npos);
}

} // namespace
} // namespace vardel
