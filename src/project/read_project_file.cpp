// The project file, vardel.toml, read with toml++ into the project's plain tables.
#include "project/project_steps.h"

// Must stand before the include of toml.h, which reads the macro as it is preprocessed; set
// afterwards it would change nothing.
#define TOML_HEADER_ONLY 1
#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace vardel {
namespace {

namespace fs = std::filesystem;

// Where a message points: the file and the line of the node.
struct reading {
    std::string file;

    std::string at(const toml::node& node) const {
        return file + ":" + std::to_string(node.source().begin.line) + ": ";
    }
    // Messages about a key itself, such as an unknown one, point at the key; messages about a
    // value use the overload for nodes.
    std::string at(const toml::key& key) const {
        return file + ":" + std::to_string(key.source().begin.line) + ": ";
    }
};

// The types an option's value may have. read_option stores a flag as bool, a number as
// std::int64_t and a text as std::string, and the code that resolves groups looks each option up
// by exactly that type.
enum class value_type { flag, number, text };

// One row of the table below: the key as the project writes it and the type read_option demands of
// its value.
struct option_key {
    std::string_view name;
    value_type type;
};

// The options an asset, a group, a folder or the defaults may give.
constexpr std::array<option_key, 14> option_keys = {{
    {"kind", value_type::text},
    {"pal_cnt", value_type::number},
    {"pal_size", value_type::number},
    {"deduplicate", value_type::flag},
    {"format", value_type::text},
    {"refine", value_type::flag},
    {"dither", value_type::text},
    {"max-tiles", value_type::number},
    {"transparent", value_type::text},
    {"backdrop", value_type::text},
    {"palettes", value_type::text},
    {"compress", value_type::text},
    {"map", value_type::text},
    {"sprites", value_type::text},
}};

// The command line's options that the project sets itself, and where a project gives them.
std::string refusal_for_planned(std::string_view key) {
    if (key == "first-palette" || key == "first-tile")
        return std::string(key) + " is the plan's to choose: give a group banks = [first, count] "
                                  "or tiles = [first, count]";
    if (key == "picture" || key == "shared-tiles")
        return std::string(key) + " is what a group does: give the assets one group = \"NAME\"";
    // An empty text means the key is none of these, and read_options goes on to its message for an
    // unknown key.
    return {};
}

// The edits (a letter added, dropped or changed) that make one name the other.
std::size_t count_edits(std::string_view a, std::string_view b) {
    // One row of the edit distance table is enough. After i letters of `a`, row[j] holds the edits
    // between those letters and the first j letters of `b`. For "map" and "mop" the row goes 0 1 2
    // 3, then 1 0 1 2, then 2 1 1 2, and ends with 1 in its last place.
    std::vector<std::size_t> row(b.size() + 1);
    // With no letter of `a` taken yet, reaching j letters of `b` costs j additions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value to the left, which the next line overwrites.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of dropping a letter of `a`, adding one of `b`, or pairing the two
            // letters, which costs 1 only when they differ. At this point row[j] is still the
            // previous row's value, while row[j - 1] is already the new one.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "; did you mean KEY?" for the option or own key within two edits of `name`, or nothing.
std::string suggest_key(std::string_view name, std::span<const std::string_view> own) {
    std::string_view best;
    // One more than the largest distance accepted, so only a key with 0 to 2 edits can become the
    // best. "pal_count" is 2 edits from "pal_cnt" and gets that suggestion.
    std::size_t fewest = 3;
    const auto consider = [&](std::string_view key) {
        const std::size_t edits = count_edits(name, key);
        // Strictly fewer, so on a tie the key considered first stays: options come before the
        // table's own keys.
        if (edits < fewest) {
            fewest = edits;
            best = key;
        }
    };
    for (const auto& k : option_keys) consider(k.name);
    for (const std::string_view k : own) consider(k);
    return best.empty() ? std::string{} : "; did you mean " + std::string(best) + "?";
}

// Gives a pointer into the constant table, valid for the whole run, or null when the name is no
// option.
const option_key* find_option_key(std::string_view name) {
    for (const option_key& k : option_keys)
        if (k.name == name) return &k;
    return nullptr;
}

// One option of a table into `options`; the message when its value has another type.
std::string read_option(const reading& r, const option_key& k, const toml::node& node,
                        option_table& options) {
    // Nothing is converted here: a value of another type ends in a message. The check matters
    // because the later lookups treat a value of the wrong type as if the option were missing.
    switch (k.type) {
    case value_type::flag:
        if (const auto* v = node.as_boolean()) {
            options[std::string(k.name)] = v->get();
            return {};
        }
        return r.at(node) + std::string(k.name) + " takes true or false";
    case value_type::number:
        // A toml++ integer only; 16.0 is a floating-point value and gets the message.
        if (const auto* v = node.as_integer()) {
            options[std::string(k.name)] = v->get();
            return {};
        }
        return r.at(node) + std::string(k.name) + " takes a whole number";
    case value_type::text:
        if (const auto* v = node.as_string()) {
            options[std::string(k.name)] = v->get();
            return {};
        }
        return r.at(node) + std::string(k.name) + " takes a text in quotes";
    }
    return {};
}

// The keys of `table` that are options, and the message of one that is neither an option nor
// one of `own` (the keys its kind of table has besides).
std::string read_options(const reading& r, const toml::table& table, std::string_view where,
                         std::span<const std::string_view> own, option_table& options) {
    // Stops at the first message, with the options before it already stored. The callers that
    // build a rule return at once then, so a half-read rule never joins the project.
    for (auto&& [key, node] : table) {
        const std::string_view name = key.str();
        // Passed over without a look at the value; the caller reads its own keys itself.
        if (std::find(own.begin(), own.end(), name) != own.end()) continue;
        if (const option_key* k = find_option_key(name)) {
            if (std::string m = read_option(r, *k, node, options); !m.empty()) return m;
            continue;
        }
        // Asked before the general message, so that a known command line option gets the project's
        // way of saying it instead of a guess at a misspelling.
        if (std::string refusal = refusal_for_planned(name); !refusal.empty())
            return r.at(key) + refusal;
        return r.at(key) + "unknown key \"" + std::string(name) + "\" in " + std::string(where) +
               suggest_key(name, own);
    }
    return {};
}

std::string read_text(const reading& r, const toml::node& node, std::string_view key,
                      std::string& text) {
    // On a value that is no text, `text` keeps what it had, so a caller's default survives until
    // the message is returned.
    const auto* v = node.as_string();
    if (!v) return r.at(node) + std::string(key) + " takes a text in quotes";
    text = v->get();
    return {};
}

// [first, count] within `limit`, as a group's banks or tiles or a reserved range give it.
std::string read_range(const reading& r, const toml::node& node, std::string_view key, int limit,
                       memory_range& range) {
    const auto* a = node.as_array();
    const std::string wanted = r.at(node) + std::string(key) +
                               " takes [first, count] within 0 to " + std::to_string(limit);
    // The array and its size are tested before its elements are touched, and both elements must be
    // integers before the next line reads through their pointers.
    if (!a || a->size() != 2 || !(*a)[0].as_integer() || !(*a)[1].as_integer()) return wanted;
    const std::int64_t first = (*a)[0].as_integer()->get(), count = (*a)[1].as_integer()->get();
    // `limit` is the end of the range and lies outside it: with 2048, [2040, 8] passes and [2041,
    // 8] does not. An empty range is refused too, since count starts at 1.
    if (first < 0 || count < 1 || first + count > limit) return wanted;
    range = {static_cast<int>(first), static_cast<int>(count)};
    return {};
}

// A list of banks (numbers) or of tile ranges ([first, count]).
std::string read_reserved(const reading& r, const toml::node& node, std::string_view key,
                          bool banks, std::vector<memory_range>& ranges) {
    const auto* a = node.as_array();
    // Used for tile lists alone: a bg_tiles range may run up to 2048, an obj_tiles range up to
    // 1024. Banks are tested against gba_banks below.
    const int limit = banks ? gba_banks : key == "bg_tiles" ? 2048 : 1024;
    if (!a)
        return r.at(node) + std::string(key) +
               (banks ? " takes a list of banks, e.g. [15]" : " takes a list of [first, count]");
    for (const toml::node& item : *a) {
        if (banks) {
            const auto* n = item.as_integer();
            if (!n || n->get() < 0 || n->get() >= gba_banks)
                return r.at(item) + std::string(key) + " takes banks from 0 to 15";
            // A single bank becomes a range of one, so [15] gives {15, 1} and banks and tiles
            // share one form.
            ranges.push_back({static_cast<int>(n->get()), 1});
            continue;
        }
        memory_range range;
        if (std::string m = read_range(r, item, key, limit, range); !m.empty()) return m;
        ranges.push_back(range);
    }
    return {};
}

// Fills the four lists of `res`, each from the key of the same name; a key left out leaves its
// list as it was.
std::string read_reserve_table(const reading& r, const toml::table& table, reserved_memory& res) {
    for (auto&& [key, node] : table) {
        const std::string_view name = key.str();
        // The name picks the list to fill, and null marks an unknown key. A new kind of range
        // needs a branch here and its name in the message below.
        std::vector<memory_range>* ranges = name == "bg_banks"    ? &res.bg_banks
                                            : name == "obj_banks" ? &res.obj_banks
                                            : name == "bg_tiles"  ? &res.bg_tiles
                                            : name == "obj_tiles" ? &res.obj_tiles
                                                                  : nullptr;
        if (!ranges)
            return r.at(key) + "unknown key \"" + std::string(name) +
                   "\" in [reserve] (bg_banks, obj_banks, bg_tiles, obj_tiles)";
        // The name is one of the four by now, so its ending is enough to tell a list of banks from
        // a list of tile ranges.
        if (std::string m = read_reserved(r, node, name, name.ends_with("banks"), *ranges);
            !m.empty())
            return m;
    }
    return {};
}

// Adds one rule for each [[asset]], in the order of the file.
std::string read_assets(const reading& r, const toml::node& node, project_file& project) {
    const auto* list = node.as_array();
    // This test is what lets the loop dereference as_table() for every item without a check.
    if (!list || !list->is_array_of_tables())
        return r.at(node) + "asset takes tables: write each as [[asset]]";
    constexpr std::array<std::string_view, 3> own = {"path", "name", "group"};
    for (const toml::node& item : *list) {
        const toml::table& t = *item.as_table();
        asset_rule rule;
        rule.line = static_cast<int>(t.source().begin.line);
        // Runs before the path is looked for, so a misspelled "path" is reported as an unknown key
        // with a suggestion, not as a missing path.
        if (std::string m = read_options(r, t, "[[asset]]", own, rule.options); !m.empty())
            return m;
        const toml::node* path = t.get("path");
        if (!path) return r.at(t) + "an [[asset]] needs a path";
        // Each own key is paired with the field it fills. A name or group that is not given leaves
        // its field untouched, and an empty group later makes the asset a group by itself.
        for (const auto& [key, text] :
             {std::pair{"path", &rule.path}, {"name", &rule.name}, {"group", &rule.group}})
            if (const toml::node* n = t.get(key))
                if (std::string m = read_text(r, *n, key, *text); !m.empty()) return m;
        project.assets.push_back(std::move(rule));
    }
    return {};
}

// A table of named tables: [group.NAME], [screen.NAME], [folder."PATH"].
const toml::table* named_tables(const reading& r, const toml::node& node, std::string_view kind,
                                std::string& message) {
    // Null means `message` is set; otherwise every item is known to be a table.
    const toml::table* t = node.as_table();
    if (!t) {
        message = r.at(node) + std::string(kind) + " takes tables: write each as [" +
                  std::string(kind) + ".NAME]";
        return nullptr;
    }
    // All items are checked before any is read, so the callers can dereference as_table()
    // directly.
    for (auto&& [key, item] : *t)
        if (!item.is_table()) {
            message = r.at(key) + std::string(kind) + "." + std::string(key.str()) +
                      " takes a table: write it as [" + std::string(kind) + "." +
                      std::string(key.str()) + "]";
            return nullptr;
        }
    return t;
}

// Reads each [group.NAME] into a rule. Whether any asset belongs to the group is checked later,
// when the groups are resolved.
std::string read_groups(const reading& r, const toml::node& node, project_file& project) {
    std::string message;
    const toml::table* groups = named_tables(r, node, "group", message);
    if (!groups) return message;
    constexpr std::array<std::string_view, 2> own = {"banks", "tiles"};
    for (auto&& [key, item] : *groups) {
        const toml::table& t = *item.as_table();
        group_rule rule;
        rule.name = key.str();
        // The line is kept because check_group_rules still needs it for its messages, long after
        // the parsed tree is gone.
        rule.line = static_cast<int>(key.source().begin.line);
        if (std::string m = read_options(r, t, "[group." + rule.name + "]", own, rule.options);
            !m.empty())
            return m;
        if (const toml::node* n = t.get("banks")) {
            // The optional must hold a range before read_range can fill it. Without the key it
            // stays empty, which tells "not given" from any range.
            rule.banks.emplace();
            if (std::string m = read_range(r, *n, "banks", gba_banks, *rule.banks); !m.empty())
                return m;
        }
        if (const toml::node* n = t.get("tiles")) {
            rule.tiles.emplace();
            // The group's kind is not known yet, so 2048 is the limit for every group here.
            if (std::string m = read_range(r, *n, "tiles", 2048, *rule.tiles); !m.empty()) return m;
        }
        project.groups.push_back(std::move(rule));
    }
    return {};
}

// Collects the names each screen shows as plain text; they are not compared with the groups or
// assets here. A screen without "show" is kept with an empty list.
std::string read_screens(const reading& r, const toml::node& node, project_file& project) {
    std::string message;
    const toml::table* screens = named_tables(r, node, "screen", message);
    if (!screens) return message;
    for (auto&& [key, item] : *screens) {
        const toml::table& t = *item.as_table();
        screen_rule rule;
        rule.name = key.str();
        rule.line = static_cast<int>(key.source().begin.line);
        for (auto&& [k, v] : t) {
            if (k.str() != "show")
                return r.at(k) + "unknown key \"" + std::string(k.str()) + "\" in [screen." +
                       rule.name + "] (show)";
            const auto* list = v.as_array();
            if (!list) return r.at(v) + "show takes a list of group or asset names";
            for (const toml::node& name : *list) {
                if (!name.as_string()) return r.at(name) + "show takes names in quotes";
                rule.shows.push_back(name.as_string()->get());
            }
        }
        project.screens.push_back(std::move(rule));
    }
    return {};
}

std::string read_folders(const reading& r, const toml::node& node, project_file& project) {
    std::string message;
    const toml::table* folders = named_tables(r, node, "folder", message);
    if (!folders) return message;
    for (auto&& [key, item] : *folders) {
        folder_rule rule;
        // The key is brought to one spelling: "gfx/" and "gfx" both give "gfx".
        rule.folder = key.str();
        while (rule.folder.ends_with('/')) rule.folder.pop_back();
        // The project folder itself is the empty text, so ".", "./" and "" all come out the same.
        if (rule.folder == ".") rule.folder.clear();
        if (std::string m = read_options(r, *item.as_table(), "[folder.\"" + rule.folder + "\"]",
                                         {}, rule.options);
            !m.empty())
            return m;
        project.folders.push_back(std::move(rule));
    }
    return {};
}

// Hands each top-level key to its reader and returns the first message. `project.folder` must be
// set before the call, and `project.output` too when the caller has one, because both decide the
// output folder at the end.
std::string read_top_level(const reading& r, const toml::table& top, project_file& project) {
    // The default, replaced when the file has an output key. It stays local because a folder given
    // by the caller goes before it.
    std::string output = "build/vardel";
    // toml++ keeps a table's keys sorted by name, so with several mistakes the message is for the
    // first key by name, not the first in the file.
    for (auto&& [key, node] : top) {
        const std::string_view name = key.str();
        std::string message;
        if (name == "output")
            message = read_text(r, node, name, output);
        else if (name == "index")
            message = read_text(r, node, name, project.index);
        else if (name == "defaults" && node.is_table())
            message = read_options(r, *node.as_table(), "[defaults]", {}, project.defaults);
        else if (name == "reserve" && node.is_table())
            message = read_reserve_table(r, *node.as_table(), project.reserved);
        else if (name == "asset")
            message = read_assets(r, node, project);
        else if (name == "group")
            message = read_groups(r, node, project);
        else if (name == "screen")
            message = read_screens(r, node, project);
        else if (name == "folder")
            message = read_folders(r, node, project);
        else if (find_option_key(name))
            message = r.at(key) + "options for every asset go in [defaults]: " + std::string(name);
        else
            message = r.at(key) + "unknown key \"" + std::string(name) +
                      "\" (output, index, [defaults], [reserve], [folder.\"PATH\"], [[asset]], "
                      "[group.NAME], [screen.NAME])";
        if (!message.empty()) return message;
    }
    // Checked after the loop, so it covers the index name whether the file gave it or not.
    // "gen/all.h" is refused for its slash.
    if (project.index.empty() || project.index.find('/') != std::string::npos)
        return r.file + ": index takes a file name, without folders";
    // A relative output lies under the project folder: "out" in /work/game gives /work/game/out.
    // An absolute one replaces the folder, as operator/ of paths does.
    if (project.output.empty()) project.output = (project.folder / output).lexically_normal();
    return {};
}

} // namespace

// Values in `later` win and keys it lacks keep their value. {refine: true, pal_cnt: 4} overridden
// by {pal_cnt: 2} gives {refine: true, pal_cnt: 2}.
void override_options(option_table& options, const option_table& later) {
    for (const auto& [key, value] : later) options[key] = value;
}

// Fills `project` and returns an empty text, or returns the message. With a project file, the
// parsed tree goes through read_top_level; without one, the folder alone makes the project and no
// rules are read.
std::string read_project_file(const fs::path& folder, const fs::path& output,
                              project_file& project) {
    // Every path absolute, so that the plan's command lines work from any folder.
    std::error_code error;
    project.folder = fs::absolute(folder, error).lexically_normal();
    // An empty output stays empty instead of becoming the current folder, since emptiness is what
    // lets the file or the default choose.
    project.output = output.empty() ? fs::path{} : fs::absolute(output, error).lexically_normal();
    const fs::path file = project.folder / project_file_name;
    if (!fs::exists(file, error)) {
        // Without a project file the folder must at least exist. The message shows it as the
        // caller wrote it, not in its absolute form.
        if (!fs::is_directory(project.folder, error)) return "No such folder: " + folder.string();
        project.every_picture = true;
        // The same default as in read_top_level; the two must be changed together.
        if (project.output.empty())
            project.output = (project.folder / "build" / "vardel").lexically_normal();
        return {};
    }
    project.file_name = std::string(project_file_name);
    const reading r{std::string(project_file_name)};
    try {
        // The tree lives only inside this block, so the readers copy texts and numbers into
        // `project` and keep no pointer to a node.
        const toml::table top = toml::parse_file(file.string());
        return read_top_level(r, top, project);
    } catch (const toml::parse_error& e) {
        // Syntax errors take the same "file:line: " form as the messages of the readers.
        return r.file + ":" + std::to_string(e.source().begin.line) + ": " +
               std::string(e.description());
    }
}

} // namespace vardel
