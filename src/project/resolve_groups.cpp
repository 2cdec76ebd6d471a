// The groups of a project's assets, each the settings of one run, found through the command
// line's own scan of its options so that every option means and refuses what it does there.
#include "cli/cli.h"
#include "project/project_steps.h"

#include <algorithm>

namespace vardel {
namespace {

namespace fs = std::filesystem;

// Null when the key is missing or holds no text. The pointer leads into the table, so it lasts
// only as long as that entry stays unchanged.
const std::string* text_of(const option_table& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<std::string>(&it->second);
}

std::optional<std::int64_t> number_of(const option_table& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (const auto* n = std::get_if<std::int64_t>(&it->second)) return *n;
    return std::nullopt;
}

// A missing key and a value that is no flag both give `otherwise`.
bool flag_of(const option_table& o, const char* key, bool otherwise) {
    const auto it = o.find(key);
    if (it == o.end()) return otherwise;
    const auto* b = std::get_if<bool>(&it->second);
    return b ? *b : otherwise;
}

// Without a kind, the presence of a sprites option makes the asset a sheet; anything else is a
// background. An empty result comes with `message` set.
std::optional<asset_kind> kind_of(const option_table& o, std::string& message) {
    const std::string* kind = text_of(o, "kind");
    if (!kind) return o.contains("sprites") ? asset_kind::sprites : asset_kind::background;
    // Compared with the words of name_of, so those are the words a project may write.
    for (const asset_kind k :
         {asset_kind::background, asset_kind::affine, asset_kind::sprites, asset_kind::bitmap})
        if (*kind == name_of(k)) return k;
    message = "kind takes background, affine, sprites or bitmap, not \"" + *kind + "\"";
    return std::nullopt;
}

// The layout words of a kind: a text background's map, an affine one, a sheet of sprites.
std::string add_kind_words(asset_kind kind, const option_table& o, std::vector<std::string>& w) {
    const std::string* map = text_of(o, "map");
    switch (kind) {
    case asset_kind::background:
        // No map means screenblocks. "rows" passes without adding a word; other texts are refused.
        if (!map || *map == "screenblocks")
            w.push_back("--map=screenblocks");
        else if (*map != "rows")
            return "map takes screenblocks or rows for a background, not \"" + *map + "\"";
        return {};
    case asset_kind::affine:
        // The map may be left out or say "affine"; the word is added in both cases.
        if (map && *map != "affine") return "an affine background's map is affine";
        w.push_back("--map=affine");
        return {};
    case asset_kind::sprites:
        if (!text_of(o, "sprites")) return "a sheet of sprites needs sprites = \"WxH\"";
        w.push_back("--sprites=" + *text_of(o, "sprites"));
        return {};
    case asset_kind::bitmap:
        return {};
    }
    return {};
}

std::string add_format_words(const option_table& o, std::vector<std::string>& w) {
    const std::string* format = text_of(o, "format");
    // "c" is the default, and "raw" is accepted without adding a word.
    if (!format || *format == "c")
        w.push_back("--format=c");
    else if (*format == "asm")
        w.push_back("--format=asm");
    else if (*format != "raw")
        return "format takes c, asm or raw, not \"" + *format + "\"";
    return {};
}

// The words of the run's options, without its files and its place: what the command line
// would be given.
std::string words_for(const option_table& o, asset_kind kind, const fs::path& folder,
                      std::vector<std::string>& w) {
    // A bitmap gets neither a word for tiles nor one for the format, and its format option is not
    // even checked.
    if (kind != asset_kind::bitmap) {
        // One of the two is always written, so refuse_group can tell from the words alone whether
        // tiles are shared.
        w.push_back(flag_of(o, "deduplicate", true) ? "-d" : "-r");
        if (std::string m = add_format_words(o, w); !m.empty()) return m;
    }
    if (std::string m = add_kind_words(kind, o, w); !m.empty()) return m;
    if (flag_of(o, "refine", false)) w.push_back("--refine");
    for (const char* key : {"dither", "transparent", "backdrop"})
        if (const std::string* v = text_of(o, key)) w.push_back("--" + std::string(key) + "=" + *v);
    if (const auto n = number_of(o, "max-tiles")) w.push_back("--max-tiles=" + std::to_string(*n));
    // The file is taken relative to the project folder, so the run does not depend on the folder
    // it starts from.
    if (const std::string* v = text_of(o, "palettes"))
        w.push_back("--palettes=" + (folder / *v).lexically_normal().string());
    // "none" adds no word, which lets an asset or group undo a compress set in the defaults.
    if (const std::string* v = text_of(o, "compress"); v && *v != "none")
        w.push_back("--compress=" + *v);
    const bool wide = kind == asset_kind::affine;
    // The two plain numbers come last, pal_cnt before pal_size. A background with no options gives
    // "-d --format=c --map=screenblocks 16 0"; an affine one ends in "1 256", a sheet of sprites
    // in "1 0".
    w.push_back(std::to_string(number_of(o, "pal_cnt")
                                   .value_or(wide                          ? 1
                                             : kind == asset_kind::sprites ? 1
                                                                           : 16)));
    w.push_back(std::to_string(number_of(o, "pal_size").value_or(wide ? 256 : 0)));
    return {};
}

// The settings that the scan makes of the words, for the group's pictures, at bank 0 and tile 0.
std::string settings_for(const project_file& project, const std::vector<asset>& assets,
                         group_run& g) {
    // These are views of the texts in g.words, which must stay unchanged until the scan is done.
    std::vector<std::string_view> args(g.words.begin(), g.words.end());
    // Stand in for the two file arguments the scan expects; the loop below puts the first asset's
    // paths in their place.
    args.insert(args.end(), {"in_file", "out_file"});
    scan_result scan = scan_arguments(args);
    if (!scan.message.empty()) return scan.message.substr(scan.message.starts_with('\n') ? 1 : 0);
    run_settings& s = scan.settings;
    // The first asset fills the run's main files and the others follow as more pictures, in the
    // order they joined the group. Each picture and its side files are also listed in g.inputs.
    for (std::size_t i = 0; i < g.assets.size(); ++i) {
        const asset& a = assets[g.assets[i]];
        const std::string in = (project.folder / a.path).string();
        const std::string out = (project.output / a.name).string();
        if (i == 0) {
            s.in_file = in;
            s.out_file = out;
        } else {
            s.more_pictures.push_back({in, out});
        }
        g.inputs.push_back(in);
        for (const std::string& side : a.side_files)
            g.inputs.push_back((project.folder / side).string());
    }
    s.shared_tiles = g.assets.size() > 1;
    s.first_palette_given = s.first_tile_given = kind_is_placed(g.kind);
    if (!s.palette_file.empty()) g.inputs.push_back(s.palette_file);
    // Checked on the scanned settings, where the defaults for pal_cnt and pal_size have already
    // been filled in.
    if (g.kind == asset_kind::background && !uses_4bpp(slots_for_pal_size(s.pal_size)) &&
        s.pal_cnt > 1)
        return "an 8-bit background (pal_size above 16) shows one palette on the GBA: pal_cnt 1, "
               "not " +
               std::to_string(s.pal_cnt);
    // Asked last, once the files, the shared tiles and the placement flags are set, so that it
    // judges the whole run.
    std::string refusal = refuse_settings(s);
    g.settings = std::move(s);
    return refusal.substr(refusal.starts_with('\n') ? 1 : 0);
}

// What a group of several assets must be: backgrounds of one tile set, the same options.
std::string refuse_group(const std::vector<asset>& assets, const group_run& g,
                         const std::vector<std::string>& words, const asset& a) {
    // Called only from the second asset on, so a group of one may be of any kind and may keep its
    // repeated tiles.
    if (g.kind != asset_kind::background)
        return "Group " + g.name + ": only text backgrounds share a group (" +
               std::string(name_of(g.kind)) + " " + assets[g.assets[0]].path + ")";
    // The words are compared, not the option tables, so an asset with format = "c" agrees with one
    // that gives no format.
    if (words != g.words) { // the words of its first asset
        std::string first, other;
        for (const std::string& w : g.words) first += " " + w;
        for (const std::string& w : words) other += " " + w;
        return "Group " + g.name +
               " converts its pictures together, so they take the same "
               "options: " +
               assets[g.assets[0]].path + " has" + first + ", " + a.path + " has" + other;
    }
    // The words equal those of the first asset by now, so looking at one list settles it for the
    // group.
    if (std::find(words.begin(), words.end(), "-d") == words.end())
        return "Group " + g.name + " shares one tile set: give it deduplicate = true";
    return {};
}

const group_rule* find_group_rule(const project_file& project, const std::string& name) {
    for (const group_rule& r : project.groups)
        if (r.name == name) return &r;
    return nullptr;
}

// Refuses a rule that no asset uses, and a rule whose name an asset outside the group bears.
std::string check_group_rules(const project_file& project, const std::vector<asset>& assets) {
    for (const group_rule& r : project.groups) {
        const auto in_group = [&](const asset& a) { return a.group == r.name; };
        // An asset without a group is filed under its own name, so it would slip into the rule's
        // group and take its options unless refused here.
        const auto named = [&](const asset& a) { return a.name == r.name && a.group != r.name; };
        if (std::none_of(assets.begin(), assets.end(), in_group))
            return project.file_name + ":" + std::to_string(r.line) + ": group " + r.name +
                   " holds no asset";
        if (const auto it = std::find_if(assets.begin(), assets.end(), named); it != assets.end())
            return project.file_name + ":" + std::to_string(r.line) + ": group " + r.name +
                   " has the name of the asset " + it->path + ", which is not in it";
    }
    return {};
}

} // namespace

bool kind_is_placed(asset_kind kind) { return kind != asset_kind::bitmap; }

// These words appear in messages and are also what kind_of accepts from a project, so changing one
// changes the project format.
std::string_view name_of(asset_kind kind) {
    switch (kind) {
    case asset_kind::background:
        return "background";
    case asset_kind::affine:
        return "affine";
    case asset_kind::sprites:
        return "sprites";
    case asset_kind::bitmap:
        return "bitmap";
    }
    return {};
}

std::string_view name_of(memory_kind memory) {
    switch (memory) {
    case memory_kind::bg:
        return "bg";
    case memory_kind::obj:
        return "obj";
    case memory_kind::none:
        break;
    }
    return "none";
}

// Works in two passes: the first sorts the assets into groups and compares their words, the second
// makes each group's settings once all its assets are known. The first message ends it.
std::string resolve_groups(const project_file& project, const std::vector<asset>& assets,
                           std::vector<group_run>& groups) {
    if (std::string m = check_group_rules(project, assets); !m.empty()) return m;
    std::map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const asset& a = assets[i];
        // An asset that names no group forms one under its own name, so everything after this
        // deals with groups only.
        const std::string group = a.group.empty() ? a.name : a.group;
        // Three layers, the later ones winning: the asset's resolved options, the group's rule,
        // then what the asset itself gives. With pal_cnt 16, 4 and 2 in these layers the run gets
        // 2.
        option_table options = a.options;
        const group_rule* rule = find_group_rule(project, group);
        if (rule) override_options(options, rule->options);
        override_options(options, a.own);
        std::string message;
        const std::optional<asset_kind> kind = kind_of(options, message);
        std::vector<std::string> words;
        if (kind) message = words_for(options, *kind, project.folder, words);
        // Also stops an asset whose kind is unknown, so *kind below always holds a value.
        if (!message.empty()) return a.path + ": " + message;
        // The value is the place the group will have in `groups`; it holds because a group is
        // appended exactly when its name is new.
        const auto [it, added] = by_name.emplace(group, groups.size());
        if (added) {
            group_run g;
            g.name = group;
            g.kind = *kind;
            g.words = words;
            if (rule) {
                g.banks = rule->banks;
                g.tiles = rule->tiles;
            }
            groups.push_back(std::move(g));
        }
        // Taken after the push_back above, which may move the groups and would leave an earlier
        // reference dangling.
        group_run& g = groups[it->second];
        // Must come before refuse_group, whose messages name the group's first asset.
        g.assets.push_back(i);
        if (!added)
            if (std::string m = refuse_group(assets, g, words, a); !m.empty()) return m;
    }
    // Waits until every asset has joined, because whether tiles are shared and which pictures
    // follow depend on the full list.
    for (group_run& g : groups)
        if (std::string m = settings_for(project, assets, g); !m.empty())
            return (g.assets.size() > 1 ? "Group " + g.name : assets[g.assets[0]].path) + ": " + m;
    return {};
}

} // namespace vardel
