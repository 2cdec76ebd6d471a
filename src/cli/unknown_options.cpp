// The message for an option that vardel does not know, with the one it most likely meant.
#include "cli/long_options.h"

#include <algorithm>
#include <vector>

namespace vardel {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_but_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lower(x) == lower(y); });
}

bool begins_with(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && same_but_case(text.substr(0, start.size()), start);
}

// The edits that make one text the other: a letter added, dropped or changed, or two
// neighbours swapped (letters compared without case).
std::size_t count_edits(std::string_view a, std::string_view b) {
    const std::size_t w = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * w);
    for (std::size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            std::size_t best = std::min(
                {d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + changed});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                best = std::min(best, d[(i - 2) * w + j - 2] + 1);
            d[i * w + j] = best;
        }
    return d.back();
}

// The long option that `name` most likely means: the same but for case, then one that begins
// with it or that it begins with (three letters at least), then the nearest within two edits.
const long_option* find_near_option(std::string_view name) {
    const std::span<const long_option> options = list_long_options();
    for (const long_option& o : options)
        if (same_but_case(name, o.name)) return &o;
    constexpr std::size_t shortest_start = 3; // fewer letters begin too many words
    if (name.size() >= shortest_start)
        for (const long_option& o : options)
            if (begins_with(o.name, name) || begins_with(name, o.name)) return &o;
    const long_option* nearest = nullptr;
    std::size_t fewest = 3; // more edits than two make another word
    for (const long_option& o : options)
        if (const std::size_t edits = count_edits(name, o.name); edits < fewest) {
            fewest = edits;
            nearest = &o;
        }
    return nearest;
}

// What the argument most likely meant, or nothing.
std::string suggest_for(std::string_view arg) {
    if (arg == "-") return "vardel reads and writes named files, not standard input or output";
    if (arg.starts_with("--")) {
        const std::string_view body = arg.substr(2);
        const std::string_view name = body.substr(0, body.find('='));
        const long_option* o = find_near_option(name);
        if (!o) return {};
        if (o->name == name && o->value_name.empty())
            return "--" + std::string(o->name) + " takes no value";
        return "did you mean --" + std::string(o->name) + "?";
    }
    // One dash: a letter in the wrong case, a long option's name, or the usual letters of help.
    if (arg.size() > 2)
        if (const long_option* o = find_near_option(arg.substr(1)))
            return "did you mean --" + std::string(o->name) + "?";
    const char letter = lower(arg[1]);
    if (letter == 'b' || letter == 'r' || letter == 'd')
        return std::string("did you mean -") + letter + "?";
    if (letter == 'h' || letter == '?') return "did you mean --help?";
    if (letter == 'v') return "did you mean --version?";
    return {};
}

} // namespace

std::string refuse_unknown_option(std::string_view arg) {
    const std::string suggestion = suggest_for(arg);
    return "\nUnknown option " + std::string(arg) + (suggestion.empty() ? "" : ": " + suggestion) +
           " (vardel --help lists the options)";
}

} // namespace vardel
