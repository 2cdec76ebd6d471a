// grit's arguments: the command line and the option file gathered into one list, and the
// lookups by key that grit reads its options with.
#include "grit/grit_steps.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vardel {
namespace {

bool begins_option(std::string_view token) { return !token.empty() && token.front() == '-'; }

// The carriage return counts as blank, so option files with Windows line ends leave none in their
// tokens.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The argument that the lookups of `key` find: the first that begins with it.
std::optional<std::size_t> find_key(const grit_args& a, std::string_view key) {
    // A match by prefix, so the key "-p" also finds "-ps". The first hit wins, which is why the
    // order gather_grit_args gives the tokens matters.
    for (std::size_t i = 0; i < a.tokens.size(); ++i)
        if (std::string_view(a.tokens[i]).starts_with(key)) return i;
    return std::nullopt;
}

// The options that take a value, attached or as the next argument, and those that are taken
// only as they are. A value option's key may begin a flag's (-p, -ps): flags are matched whole
// first.
constexpr std::array value_keys{"-gB", "-gT", "-ga", "-gA", "-gu", "-gz", "-mR", "-mL", "-ma",
                                "-mp", "-mu", "-mz", "-Mw", "-Mh", "-ps", "-pe", "-pn", "-pT",
                                "-pu", "-pz", "-al", "-ar", "-at", "-ab", "-aw", "-ah", "-Z",
                                "-ft", "-ff", "-o",  "-O",  "-s",  "-S",  "-W",  "-U"};
constexpr std::array flags{"-g",  "-g!", "-gt", "-gb",  "-gS", "-m", "-m!", "-p",
                           "-p!", "-pS", "-fh", "-fh!", "-fa", "-q", "-tc"};

// The value key that begins `token`, the longest; empty when none does.
std::string_view value_key_of(std::string_view token) {
    // For "-gB8" this is "-gB". The view returned points into the key table, not into the token,
    // so it stays valid after the token is gone.
    std::string_view found;
    for (const std::string_view key : value_keys)
        if (token.starts_with(key) && key.size() > found.size()) found = key;
    return found;
}

} // namespace

grit_file_tokens split_grit_file(std::string_view text) {
    grit_file_tokens file;
    // Carried across lines and never cleared: after the first option, in whatever line, even a
    // plain word goes to the options, where it can be an option's value.
    bool in_options = false;
    while (!text.empty()) {
        // Without a newline the search gives npos, which is clamped to the text's size, so a last
        // line that is not ended is read like the others.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // The cut is made anywhere, even inside a word: "a#b" leaves "a". There is no quoting
        // either, so a name with a blank in it becomes two tokens.
        line = line.substr(0, line.find('#'));
        while (!line.empty()) {
            const auto start = std::find_if_not(line.begin(), line.end(), is_blank);
            const auto stop = std::find_if(start, line.end(), is_blank);
            if (start != stop) {
                std::string token(start, stop);
                in_options = in_options || begins_option(token);
                (in_options ? file.options : file.sources).push_back(std::move(token));
            }
            // Drops the blanks and the token together. When only blanks are left, stop is the
            // line's end, so the line empties and the loop finishes.
            line.remove_prefix(static_cast<std::size_t>(stop - line.begin()));
        }
    }
    return file;
}

// Puts the tokens in the order the lookups rely on. The command line "a.png -gB4" with a file of
// "b.png -gB8" gives a.png, b.png, -gB4, -gB8.
grit_args gather_grit_args(std::span<const std::string_view> command_line,
                           const grit_file_tokens& file) {
    grit_args a;
    bool inserted = false;
    for (const std::string_view arg : command_line) {
        // The file's sources have to go in before the first option, because list_grit_sources
        // stops there.
        if (!inserted && begins_option(arg)) {
            a.tokens.insert(a.tokens.end(), file.sources.begin(), file.sources.end());
            inserted = true;
        }
        a.tokens.emplace_back(arg);
    }
    if (!inserted) a.tokens.insert(a.tokens.end(), file.sources.begin(), file.sources.end());
    // The file's options come last, so an option on the command line is found first and overrides
    // the file's.
    a.tokens.insert(a.tokens.end(), file.options.begin(), file.options.end());
    return a;
}

std::size_t find_extension_dot(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "my.dir/hero" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string_view::npos;
    return dot;
}

// "gfx/hero.png" with "grit" gives "gfx/hero.grit". A path without an extension gains one, and an
// empty ext takes the extension off along with its dot.
std::string replace_extension(std::string_view path, std::string_view ext) {
    const std::size_t dot = find_extension_dot(path);
    std::string stem(dot == std::string_view::npos ? path : path.substr(0, dot));
    if (ext.empty()) return stem;
    return stem + "." + std::string(ext);
}

// Looks at the command line alone, since the option file cannot be read before its name is known.
// A name given with -ff wins over the one made from the first argument.
std::string grit_file_for(std::span<const std::string_view> command_line) {
    grit_args line;
    for (const std::string_view arg : command_line) line.tokens.emplace_back(arg);
    if (const std::optional<std::string> named = option_text(line, "-ff")) return *named;
    if (command_line.empty()) return {};
    return replace_extension(command_line.front(), "grit");
}

// Only the unbroken run of words at the front counts as sources. A later word is either an
// option's value or refused by refuse_grit_args.
std::vector<std::string> list_grit_sources(const grit_args& a) {
    std::vector<std::string> sources;
    for (const std::string& token : a.tokens) {
        if (begins_option(token)) break;
        sources.push_back(token);
    }
    return sources;
}

bool has_option(const grit_args& a, std::string_view key) { return find_key(a, key).has_value(); }

// Both "-gB8" and "-gB" followed by "8" give "8". The next token is taken whatever it begins with.
// The result is empty both when the key is absent and when it stands last without a value.
std::optional<std::string> option_text(const grit_args& a, std::string_view key) {
    const std::optional<std::size_t> at = find_key(a, key);
    if (!at) return std::nullopt;
    if (a.tokens[*at].size() > key.size()) return a.tokens[*at].substr(key.size());
    if (*at + 1 < a.tokens.size()) return a.tokens[*at + 1];
    return std::nullopt;
}

// Reads the leading digits as strtoul does with base 0: "0x1F" is 31, "010" is 8, "12px" is 12. A
// value without digits gives 0, not an empty result.
std::optional<std::uint32_t> option_number(const grit_args& a, std::string_view key) {
    const std::optional<std::string> text = option_text(a, key);
    if (!text) return std::nullopt;
    std::string_view t = *text;
    while (!t.empty() && (is_blank(t.front()) || t.front() == '\v' || t.front() == '\f'))
        t.remove_prefix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    // A hexadecimal digit has to follow the prefix. A bare "0x" is read as octal instead, where
    // the x stops it at 0.
    if (t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(t[2]))) {
        base = 16;
        t.remove_prefix(2);
    } else if (!t.empty() && t.front() == '0') {
        base = 8;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (const char c : t) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 10
                    : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                           : 99;
        if (digit >= base) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // The flag stays set once the value passes 32 bits. On a long run of digits the 64-bit
        // value may wrap afterwards, but it is no longer used.
        overflow = overflow || value > 0xFFFFFFFFu;
    }
    if (overflow) return 0xFFFFFFFFu; // strtoul's largest, as grit's int keeps it
    const auto low = static_cast<std::uint32_t>(value);
    // Negates modulo 2^32: "-1" gives 0xFFFFFFFF, which is -1 again once stored in a 32-bit int.
    return negative ? 0u - low : low;
}

// Returns the message for the first argument that is not taken, or an empty string when all are.
// Whether a value makes sense is not checked here.
std::string refuse_grit_args(const grit_args& a) {
    std::size_t i = list_grit_sources(a).size();
    for (; i < a.tokens.size(); ++i) {
        const std::string& token = a.tokens[i];
        if (!begins_option(token))
            return "\nNot an option of grit's that vardel takes, nor the value of one: \"" + token +
                   "\"";
        if (std::find(flags.begin(), flags.end(), std::string_view(token)) != flags.end()) continue;
        // For "-gB8" the token is longer than its key, so its value is attached and the next
        // argument is checked in its own right.
        const std::string_view key = value_key_of(token);
        if (key.empty())
            return "\nNot an option of grit's that vardel takes: " + token +
                   " (see vardel grit --help)";
        // A value given apart is the next argument; one that begins with '-' is also an
        // option of its own, as grit reads both.
        if (token.size() == key.size() && i + 1 < a.tokens.size() &&
            !begins_option(a.tokens[i + 1]))
            ++i;
    }
    return {};
}

} // namespace vardel
