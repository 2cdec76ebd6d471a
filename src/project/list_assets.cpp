// The assets of a project: its entries' paths and patterns, its folders' pictures, and the side
// files beside them.
#include "project/project_steps.h"

#include <algorithm>
#include <fnmatch.h>
#include <set>
#include <system_error>

namespace vardel {
namespace {

namespace fs = std::filesystem;

bool has_wildcards(std::string_view path) {
    return path.find_first_of("*?[") != std::string_view::npos;
}

std::vector<std::string> split_path(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) parts.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Whether the parts of a path match those of a pattern, `**` standing for any number of folders.
bool match_parts(std::span<const std::string> pattern, std::span<const std::string> path) {
    if (pattern.empty()) return path.empty();
    if (pattern[0] == "**") {
        for (std::size_t skip = 0; skip <= path.size(); ++skip)
            if (match_parts(pattern.subspan(1), path.subspan(skip))) return true;
        return false;
    }
    return !path.empty() && fnmatch(pattern[0].c_str(), path[0].c_str(), FNM_PERIOD) == 0 &&
           match_parts(pattern.subspan(1), path.subspan(1));
}

// Every picture below `folder`, as paths relative to `root`, sorted; the output folder and hidden
// folders left out. `deep`: in the folders below too.
std::vector<std::string> list_pictures(const fs::path& root, const std::string& folder, bool deep,
                                       const fs::path& output) {
    std::vector<std::string> found;
    std::error_code error;
    const fs::path start = folder.empty() ? root : root / folder;
    const fs::path skipped = fs::weakly_canonical(output, error);
    auto it = fs::recursive_directory_iterator(start, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& p = it->path();
        const std::string file = p.filename().string();
        if (it->is_directory(error)) {
            if (!deep || file.starts_with('.') || fs::weakly_canonical(p, error) == skipped)
                it.disable_recursion_pending();
            continue;
        }
        if (is_picture_name(file) && it->is_regular_file(error))
            found.push_back(p.lexically_relative(root).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The name an asset takes from its path: its file name without the extension, as an identifier
// (see identifier_for_path), as grit and butano name theirs.
std::string name_for_path(const std::string& path) {
    return identifier_for_path(fs::path(path).stem().string());
}

bool is_identifier(std::string_view name) {
    return !name.empty() && identifier_for_path(name) == name;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

struct listing {
    const project_file& project;
    std::vector<asset>& assets;
    std::vector<std::string>& skipped;
    std::set<std::string> taken; // the paths that have an asset
};

// The options of the folder that holds `path`, if it has defaults.
const option_table* folder_options(const project_file& project, const std::string& path) {
    const std::string folder = folder_of(path);
    for (const folder_rule& f : project.folders)
        if (f.folder == folder) return &f.options;
    return nullptr;
}

// Adds the asset of one picture: the defaults, its folder's, its side file's, its entry's.
std::string add_asset(listing& l, const std::string& path, const std::string& name,
                      const std::string& group, const option_table& own, std::string origin) {
    if (!l.taken.insert(path).second) return {}; // an earlier entry has it
    asset a;
    a.path = path;
    a.name = name.empty() ? name_for_path(path) : name;
    a.group = group;
    a.options = l.project.defaults;
    if (const option_table* f = folder_options(l.project, path)) override_options(a.options, *f);
    const side_entry side = read_side_file(l.project.folder / path);
    if (!side.message.empty()) return side.message;
    if (side.skip) {
        l.skipped.push_back(side.file);
        return {};
    }
    if (side.found) {
        override_options(a.options, side.options);
        a.side_files.push_back(
            fs::path(side.file).lexically_relative(l.project.folder).generic_string());
        a.notes = side.notes;
        if (a.group.empty()) a.group = side.group;
    }
    a.own = own;
    a.origin = std::move(origin);
    l.assets.push_back(std::move(a));
    return {};
}

std::string add_rule(listing& l, const asset_rule& rule) {
    const std::string where = l.project.file_name + ":" + std::to_string(rule.line) + ": ";
    if (!rule.name.empty() && !is_identifier(rule.name))
        return where + "name takes a C identifier (letters, digits and _, not first a digit): \"" +
               rule.name + "\"";
    if (!has_wildcards(rule.path)) {
        std::error_code error;
        if (!fs::is_regular_file(l.project.folder / rule.path, error))
            return where + "no picture " + rule.path;
        return add_asset(l, fs::path(rule.path).lexically_normal().generic_string(), rule.name,
                         rule.group, rule.options, where.substr(0, where.size() - 2));
    }
    if (!rule.name.empty()) return where + "name takes one picture: not with a pattern";
    const std::vector<std::string> pattern = split_path(rule.path);
    std::string fixed; // the folders before the first part with a wildcard
    for (const std::string& part : pattern) {
        if (has_wildcards(part) || &part == &pattern.back()) break;
        fixed += (fixed.empty() ? "" : "/") + part;
    }
    bool matched = false;
    for (const std::string& path : list_pictures(l.project.folder, fixed, true, l.project.output))
        if (match_parts(pattern, split_path(path))) {
            matched = true;
            if (std::string m = add_asset(l, path, {}, rule.group, rule.options,
                                          where.substr(0, where.size() - 2));
                !m.empty())
                return m;
        }
    if (!matched) return where + rule.path + " matches no picture";
    return {};
}

// Two assets may not share a name: their files and symbols would; nor may one write the index.
std::string refuse_same_names(const std::vector<asset>& assets, const std::string& index) {
    std::map<std::string, const asset*> by_name;
    for (const asset& a : assets) {
        if (a.name + ".h" == index)
            return "The asset " + a.path + " would write " + index +
                   ", the index header: give it another name, or the index another";
        const auto [it, added] = by_name.emplace(a.name, &a);
        if (!added)
            return "Two assets named " + a.name + ": " + it->second->path + " and " + a.path +
                   " (give one a name of its own)";
    }
    return {};
}

} // namespace

bool is_picture_name(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(file_name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == "png" || extension == "bmp";
}

std::string list_assets(const project_file& project, std::vector<asset>& assets,
                        std::vector<std::string>& skipped) {
    listing l{project, assets, skipped, {}};
    for (const asset_rule& rule : project.assets)
        if (std::string m = add_rule(l, rule); !m.empty()) return m;
    for (const folder_rule& f : project.folders)
        for (const std::string& path :
             list_pictures(project.folder, f.folder, false, project.output))
            if (std::string m =
                    add_asset(l, path, {}, {}, {}, "folder " + (f.folder.empty() ? "." : f.folder));
                !m.empty())
                return m;
    if (project.every_picture)
        for (const std::string& path : list_pictures(project.folder, {}, true, project.output))
            if (std::string m = add_asset(l, path, {}, {}, {}, path); !m.empty()) return m;
    return refuse_same_names(assets, project.index);
}

} // namespace vardel
