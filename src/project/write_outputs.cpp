// The end of a build: the index header, the plan and the cache beside the groups' files, saved as
// one set; the files of assets gone since removed; the summary.
#include "project/build_steps.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>
#include <system_error>

namespace vardel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The plan points into `b` for the project, the assets and the groups, so `b` must outlive it and
// its groups must not be moved meanwhile. It copies the paths in b.files, so it is made before
// list_changed moves those files out.
build_plan plan_of(const build_state& b) {
    build_plan plan;
    plan.project = &b.project;
    plan.assets = &b.assets;
    plan.screens = b.screens;
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        planned_group p;
        p.run = &b.groups[g];
        p.needs = b.needs[g];
        p.place = b.places[g];
        p.placed = b.placements[g];
        p.extents = b.extents[g];
        for (const output_file& f : b.files[g]) p.files.push_back(f.path);
        for (const std::string& f : b.unchanged_files[g]) p.files.push_back(f);
        // Turns the screens' lists of groups round: with the screens {0, 2} and {2}, group 2 gets
        // screens 0 and 1, group 0 gets screen 0 and group 1 gets none.
        for (std::size_t s = 0; s < b.screens.size(); ++s)
            if (std::find(b.screens[s].begin(), b.screens[s].end(), g) != b.screens[s].end())
                p.screens.push_back(s);
        plan.groups.push_back(std::move(p));
    }
    return plan;
}

build_cache cache_of(const build_state& b, const std::string& program) {
    build_cache cache;
    cache.program = program;
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        cached_group c;
        c.inputs = b.hashes[g];
        c.placed = b.placements[g];
        c.extents = b.extents[g];
        // A fresh group's files are hashed from their bytes in memory, before they are saved. The
        // others keep the hashes that has_files_as_written found to match.
        if (b.fresh[g]) {
            for (const output_file& f : b.files[g])
                c.files.emplace_back(f.path, hash_bytes(f.bytes));
        } else {
            c.files = b.cache.groups.at(b.groups[g].name).files;
        }
        cache.groups[b.groups[g].name] = std::move(c);
    }
    return cache;
}

// False also when the file cannot be read, so a missing file counts as changed. A file with equal
// bytes is not written again.
bool holds(const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> there;
    return read_whole_file(file, there) &&
           std::equal(there.begin(), there.end(), bytes.begin(), bytes.end());
}

// The newest of the files that the build read, so that the index is left newer than each.
fs::file_time_type newest_input(const build_state& b) {
    std::error_code error;
    fs::file_time_type newest = fs::file_time_type::min();
    const auto consider = [&](const fs::path& p) {
        // `error` is set anew by each call. A file whose time cannot be read is passed over; if no
        // time can be read, the result is the smallest one, and no file is older than that.
        const fs::file_time_type t = fs::last_write_time(p, error);
        if (!error) newest = std::max(newest, t);
    };
    if (!b.project.file_name.empty()) consider(b.project.folder / b.project.file_name);
    for (const group_run& g : b.groups)
        for (const std::string& input : g.inputs) consider(input);
    return newest;
}

bool older_than(const fs::path& file, fs::file_time_type time) {
    std::error_code error;
    const fs::file_time_type t = fs::last_write_time(file, error);
    // A file whose time cannot be read counts as older and so is written; one with an equal time
    // does not.
    return error || t < time;
}

// The groups' files that differ from what is there, and the index, plan and cache where they do.
std::vector<output_file> list_changed(build_state& b, const build_plan& plan,
                                      const build_cache& cache) {
    std::vector<output_file> changed;
    for (std::size_t g = 0; g < b.groups.size(); ++g)
        for (output_file& f : b.files[g])
            if (!holds(f.path, f.bytes)) changed.push_back(std::move(f));
    const fs::path index = b.project.output / b.project.index;
    const std::vector<std::uint8_t> index_bytes = bytes_of(write_index_header(plan));
    // The index is written again even with the same bytes if an input is newer; otherwise a build
    // tool that compares times would go on taking it for outdated.
    if (!holds(index, index_bytes) || older_than(index, newest_input(b)))
        changed.push_back({index.string(), index_bytes});
    const fs::path plan_file = b.project.output / plan_file_name;
    const std::vector<std::uint8_t> plan_bytes = bytes_of(write_plan_file(plan));
    if (!holds(plan_file, plan_bytes)) changed.push_back({plan_file.string(), plan_bytes});
    const fs::path cache_file = b.project.output / cache_file_name;
    const std::vector<std::uint8_t> cache_bytes = encode_cache(cache, b.project.output);
    if (!holds(cache_file, cache_bytes)) changed.push_back({cache_file.string(), cache_bytes});
    return changed;
}

// The files that the last build wrote for groups or assets that are gone, or no longer written,
// and the conversions no group holds now.
void remove_stale(const build_cache& before, const build_cache& now, const fs::path& output) {
    // Paths are compared as text, so conversion_file must spell a path just as the directory walk
    // below does, starting from the same output folder.
    std::set<std::string> kept;
    for (const auto& [name, g] : now.groups) {
        for (const auto& [path, hash] : g.files) kept.insert(path);
        kept.insert(conversion_file(output, g.inputs).string());
    }
    std::error_code error;
    // A file goes only if its hash is still the one the last build noted; one edited since then
    // stays.
    for (const auto& [name, g] : before.groups)
        for (const auto& [path, hash] : g.files)
            if (!kept.contains(path) && hash_file(path) == hash) fs::remove(path, error);
    // A failed removal does not end the walk, since increment sets `error` anew before it is
    // tested. A folder that cannot be opened ends it at once.
    for (auto it = fs::directory_iterator(output / cache_folder_name, error);
         !error && it != fs::directory_iterator(); it.increment(error))
        if ((it->path().extension() == ".bin" && !kept.contains(it->path().string())) ||
            it->path().extension() == ".part") // a conversion that a signal cut short
            fs::remove(it->path(), error);
}

// The conversions of this build, kept for the next: a cache, written beside the outputs once
// they are saved, each whole or not at all (a file cut short is converted anew).
void keep_conversions(const build_state& b) {
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        // Empty for a group that was not converted in this build; its earlier conversion file is
        // named by the same hash and stays.
        if (b.conversions_kept[g].empty()) continue;
        const fs::path file = conversion_file(b.project.output, b.hashes[g]);
        // The bytes go to a `.part` file first and get the real name once complete, so encode_kept
        // does not find half a conversion under that name.
        fs::path part = file;
        part += ".part";
        std::ofstream out(part, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.conversions_kept[g].data()),
                  static_cast<std::streamsize>(b.conversions_kept[g].size()));
        // Closing before the test flushes the last bytes, so a failure at that point, as on a full
        // disk, is seen too.
        out.close();
        std::error_code error;
        if (out)
            fs::rename(part, file, error);
        else
            fs::remove(part, error);
    }
}

std::string bytes_words(int used, int of) {
    return std::to_string(used) + " of " + std::to_string(of) + " bytes";
}

std::string use_words(const memory_use& u) {
    return "background " + std::to_string(u.bg_banks) + " of 16 banks, " +
           bytes_words(u.bg_bytes, 65536) + "; objects " + std::to_string(u.obj_banks) +
           " of 16 banks, " + bytes_words(u.obj_bytes, 32768);
}

void print_summary(const build_state& b, const build_plan& plan, std::size_t written,
                   std::ostream& out) {
    std::size_t converted = 0, listed = 0;
    std::string names, moved;
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        if (!b.fresh[g]) continue;
        // A fresh group that was not converted was encoded from its kept conversion. Names are
        // gathered up to the eighth while `listed` counts on, and past eight no names are printed.
        std::string& list = b.converted[g] ? names : moved;
        if (b.converted[g]) ++converted;
        if (++listed <= 8) list += (list.empty() ? "" : ", ") + b.groups[g].name;
    }
    out << "vardel build: " << b.assets.size() << " assets in " << b.groups.size() << " groups, "
        << converted << " converted";
    if (b.moved > 0) out << ", " << b.moved << " moved";
    std::error_code error;
    const fs::path shown = fs::relative(b.project.output, error);
    // A converted group is not in b.moved, so both can be subtracted: of 10 groups with 2
    // converted and 3 moved, 5 are unchanged.
    out << ", " << b.groups.size() - converted - b.moved << " unchanged; " << written
        << " files written to "
        << (error || shown.empty() || shown.begin()->string() == ".." ? b.project.output : shown)
               .string()
        << "\n";
    // Which groups, where they are few beside those unchanged.
    if (listed > 0 && listed <= 8 && listed < b.groups.size()) {
        if (!names.empty()) out << "  converted: " << names << "\n";
        if (!moved.empty())
            out << "  moved, encoded anew from their conversions: " << moved << "\n";
    }
    for (std::size_t s = 0; s < b.screens.size(); ++s)
        out << "  screen " << b.project.screens[s].name << ": "
            << use_words(measure_use(plan, b.screens[s])) << "\n";
    if (b.screens.empty() && !b.groups.empty()) {
        // The maximum of each figure is taken by itself, so the four may come from different
        // groups. Reserved memory is part of each.
        memory_use most;
        for (std::size_t g = 0; g < b.groups.size(); ++g) {
            const std::size_t one[] = {g};
            const memory_use u = measure_use(plan, one);
            most = {std::max(most.bg_banks, u.bg_banks), std::max(most.obj_banks, u.obj_banks),
                    std::max(most.bg_bytes, u.bg_bytes), std::max(most.obj_bytes, u.obj_bytes)};
        }
        out << "  each group alone (no screens), at most: " << use_words(most) << "\n";
    }
    if (!b.skipped.empty())
        out << "  skipped " << b.skipped.size() << " palettes alone (" << b.skipped.front()
            << (b.skipped.size() > 1 ? ", ..." : "") << ")\n";
    std::size_t notes = 0;
    for (const asset& a : b.assets) notes += a.notes.size();
    if (notes > 0)
        out << "  " << notes << " side-file options done otherwise (the notes of " << plan_file_name
            << ")\n";
}

} // namespace

int write_outputs(build_state& b, const std::string& program, std::ostream& out) {
    const build_plan plan = plan_of(b);
    const build_cache cache = cache_of(b, program);
    const std::vector<output_file> changed = list_changed(b, plan, cache);
    if (!changed.empty()) {
        std::error_code error;
        // Creates the output folder too where it is missing, as the cache folder's parent.
        fs::create_directories(b.project.output / cache_folder_name, error);
        if (std::string m = message_for(save_files(changed)); !m.empty()) {
            out << m.substr(1) << "\n";
            return 1;
        }
        // Both steps wait for the save: when it fails, the return above leaves the old files and
        // conversions in place. remove_stale comes last, so it also clears a `.part` file that
        // could not be renamed.
        keep_conversions(b);
        remove_stale(b.cache, cache, b.project.output);
    }
    print_summary(b, plan, changed.size(), out);
    return 0;
}

} // namespace vardel
