// vardel build: read the project, convert what changed, plan the memories, write all or nothing.
#include "common/common.h"
#include "project/build_steps.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <sstream>
#include <system_error>

namespace vardel {
namespace {

namespace fs = std::filesystem;

// The screens as lists of group numbers, from the names they show.
std::string list_screens(const project_file& project, const std::vector<asset>& assets,
                         const std::vector<group_run>& groups,
                         std::vector<std::vector<std::size_t>>& screens) {
    // Screens are appended in the project's order, so an index into `screens` is also one into
    // project.screens, which the summary and the plan file rely on. On a message the list stays
    // filled up to the failing screen.
    for (const screen_rule& s : project.screens) {
        std::vector<std::size_t> shown;
        for (const std::string& name : s.shows) {
            std::string group = name;
            // A name is tried as an asset's first and then stands for that asset's group, or for
            // the asset itself where it has none: an asset `hero` of group `actors` gives
            // `actors`. A name of no asset is looked up as a group's, as it is.
            for (const asset& a : assets)
                if (a.name == name) group = a.group.empty() ? a.name : a.group;
            const auto it = std::find_if(groups.begin(), groups.end(),
                                         [&](const group_run& g) { return g.name == group; });
            if (it == groups.end())
                return project.file_name + ":" + std::to_string(s.line) + ": screen " + s.name +
                       " shows " + name + ", which is neither a group nor an asset";
            const std::size_t g = static_cast<std::size_t>(it - groups.begin());
            if (std::find(shown.begin(), shown.end(), g) == shown.end()) shown.push_back(g);
        }
        screens.push_back(std::move(shown));
    }
    return {};
}

// Everything that decides a group's bytes: the program, its options, its files' names and bytes.
std::string hash_group(const std::string& program, const group_run& g, const project_file& project,
                       const std::vector<asset>& assets) {
    input_hash h;
    h.add(program);
    for (const std::string& w : g.words) h.add(w);
    for (const std::size_t a : g.assets) h.add(assets[a].name);
    // The output folder counts as an input too. Joining an empty name ends the path in a
    // separator, so `out` and `out/` hash alike.
    h.add((project.output / "").string());
    std::vector<std::uint8_t> bytes;
    for (const std::string& input : g.inputs) {
        h.add(input);
        // An unreadable input does not stop the build here; a fixed word takes the place of its
        // bytes, so that a file's going or coming back counts as a change.
        if (read_whole_file(input, bytes))
            h.add(bytes);
        else
            h.add(std::string_view("missing"));
    }
    return h.digest();
}

// Whether the files a group wrote last are there as it wrote them.
bool has_files_as_written(const cached_group& c) {
    // True for a group that wrote no files. One file with another hash is enough for false, and
    // place_groups then makes the group's files again.
    for (const auto& [path, hash] : c.files)
        if (hash_file(path) != hash) return false;
    return true;
}

// Puts `who` before each line that is not empty and ends it with a newline, also the last line
// where it had none. The lines `a`, an empty one and `b` give, for `x`, just `x: a` and `x: b`.
std::string prefix_lines(const std::string& messages, const std::string& who) {
    std::string text;
    std::size_t at = 0;
    while (at < messages.size()) {
        std::size_t end = messages.find('\n', at);
        if (end == std::string::npos) end = messages.size();
        if (end > at) text += who + ": " + messages.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return text;
}

std::string who_of(const build_state& b, std::size_t g) {
    const group_run& run = b.groups[g];
    return run.assets.size() > 1 ? "group " + run.name : b.assets[run.assets[0]].path;
}

// The conversions of `jobs`, their notices printed in group order; false when any failed, each
// failure printed.
bool run_conversions(build_state& b, std::vector<group_conversion>& jobs, std::ostream& out) {
    convert_groups(jobs, b.groups, b.threads, [&] { b.progress.advance(); });
    bool ok = true;
    b.progress.pause();
    for (const group_conversion& job : jobs) {
        out << prefix_lines(job.messages, who_of(b, job.group));
        // A failure does not end the loop: the messages of the jobs after it are printed too, so
        // one run shows the trouble of them all.
        ok = ok && job.files.ok;
    }
    return ok;
}

// May run twice for one group, first with the files of its conversion and then with those encoded
// at the planned place; the second call replaces extents and files. `fresh` tells later steps to
// use b.files[g] and not the cache.
void take_files(build_state& b, std::size_t g, run_files&& files) {
    b.fresh[g] = true;
    b.extents[g].clear();
    for (const gba_layout& l : files.layouts)
        b.extents[g].push_back(extent_for(l, b.groups[g].kind));
    b.files[g] = std::move(files.files);
}

// The groups whose inputs changed since the last build, converted where they lay then.
bool convert_changed(build_state& b, std::ostream& out) {
    std::vector<group_conversion> jobs;
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        const auto it = b.cache.groups.find(b.groups[g].name);
        // An unchanged group still needs its extents, since plan_groups lays out all groups
        // together; the cache supplies them without a conversion.
        if (it != b.cache.groups.end() && it->second.inputs == b.hashes[g]) {
            b.extents[g] = it->second.extents;
            continue;
        }
        group_conversion job;
        job.group = g;
        // The last place is the guess for the new one: where the plan gives it again, place_groups
        // keeps these files as they are. A new group starts from a default placement.
        if (it != b.cache.groups.end()) job.at = it->second.placed;
        jobs.push_back(std::move(job));
    }
    b.progress.start(jobs.size());
    if (!run_conversions(b, jobs, out)) return false;
    for (group_conversion& job : jobs) {
        b.converted[job.group] = true;
        b.conversions_kept[job.group] = encode_conversion(job.converted.pictures);
        take_files(b, job.group, std::move(job.files));
        // The job still has its converted pictures after its files are moved out; place_groups
        // encodes from them if the group gets another place.
        b.conversions.push_back(std::move(job));
    }
    return true;
}

// The files of an unchanged group at its new place, from the conversion the last build kept:
// its pictures read again for the plan, not converted. False where none was kept.
bool encode_kept(build_state& b, std::size_t g) {
    // The lookup throws for a name the cache lacks. The caller comes here with groups that
    // convert_changed found there under the same hash, and that hash also names the conversion
    // file to read.
    const cached_group& c = b.cache.groups.at(b.groups[g].name);
    std::vector<std::uint8_t> bytes;
    std::vector<converted_picture> pictures;
    if (!read_whole_file(conversion_file(b.project.output, c.inputs), bytes) ||
        !decode_conversion(bytes, pictures))
        return false;
    const run_settings s = settings_at(b.groups[g].settings, b.placements[g]);
    std::ostringstream notices; // printed when the group was converted
    read_run read = read_run_inputs(s, notices);
    // The kept pictures join the newly read plan in one run, so their numbers must agree;
    // otherwise the caller converts the group anew.
    if (!read.ok || read.plan.pictures.size() != pictures.size()) return false;
    converted_run run{true, {}, std::move(read.plan), std::move(pictures)};
    run_files files = encode_run(run);
    if (!files.ok) return false;
    take_files(b, g, std::move(files));
    return true;
}

// Every group at its planned place: encoded there anew where it was converted elsewhere, or
// converted again where it is unchanged but lies elsewhere now or its files are not as written.
bool place_groups(build_state& b, std::ostream& out) {
    std::vector<group_conversion> again;
    for (group_conversion& job : b.conversions) {
        const placement final = b.placements[job.group];
        if (job.at == final) continue;
        run_files files = encode_at(job, final);
        if (!files.ok) {
            out << prefix_lines(files.message, who_of(b, job.group));
            return false;
        }
        take_files(b, job.group, std::move(files));
    }
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        if (b.fresh[g]) continue;
        const cached_group& c = b.cache.groups.at(b.groups[g].name);
        // The cached files stay only if both the place and their bytes are the same. Their paths
        // are noted for the plan, since b.files[g] stays empty for such a group.
        if (c.placed == b.placements[g] && has_files_as_written(c)) {
            for (const auto& [path, hash] : c.files) b.unchanged_files[g].push_back(path);
            continue;
        }
        if (encode_kept(b, g)) {
            // Counts groups encoded from a kept conversion, also one at its old place whose files
            // differ. Groups converted in this build and encoded again above are not counted here,
            // as the summary reports them as converted.
            ++b.moved;
            continue;
        }
        group_conversion job;
        job.group = g;
        job.at = b.placements[g];
        again.push_back(std::move(job));
    }
    if (again.empty()) return true;
    b.progress.start(again.size());
    if (!run_conversions(b, again, out)) return false;
    for (group_conversion& job : again) {
        b.converted[job.group] = true;
        b.conversions_kept[job.group] = encode_conversion(job.converted.pictures);
        take_files(b, job.group, std::move(job.files));
    }
    return true;
}

// Needs the extents of all groups, so convert_changed must have run. On failure it returns the
// planner's message and leaves `b` as it was.
std::string plan_groups(build_state& b) {
    std::vector<group_needs> needs;
    std::vector<std::string> names;
    for (std::size_t g = 0; g < b.groups.size(); ++g) {
        needs.push_back(needs_for(b.groups[g], b.extents[g]));
        names.push_back(b.groups[g].name);
    }
    memory_plan plan = plan_memory(needs, names, b.screens, b.project.reserved);
    if (!plan.message.empty()) return plan.message;
    b.needs = std::move(needs);
    b.places = std::move(plan.places);
    for (std::size_t g = 0; g < b.groups.size(); ++g)
        b.placements[g] = placement_for(b.groups[g], b.needs[g], b.places[g]);
    return {};
}

int build(const build_request& request, std::ostream& out, bool terminal) {
    build_state b(out, terminal && request.progress);
    b.threads = request.jobs > 0 ? request.jobs : count_usable_cores();
    std::string message = read_project_file(request.folder, request.output, b.project);
    // Each step runs only while no earlier one has left a message, so the first problem is the one
    // printed.
    if (message.empty()) message = list_assets(b.project, b.assets, b.skipped);
    if (message.empty()) message = resolve_groups(b.project, b.assets, b.groups);
    if (message.empty()) message = list_screens(b.project, b.assets, b.groups, b.screens);
    if (!message.empty()) {
        out << message << "\n";
        return 1;
    }
    b.size_for_groups();
    const std::string program = identify_program();
    b.cache = read_cache(b.project.output);
    // Results of another program are not reused: with no cached groups left, all count as changed
    // and are converted.
    if (b.cache.program != program) b.cache.groups.clear();
    for (std::size_t g = 0; g < b.groups.size(); ++g)
        b.hashes[g] = hash_group(program, b.groups[g], b.project, b.assets);
    if (!convert_changed(b, out)) return 1;
    if (message = plan_groups(b); !message.empty()) {
        out << message << "\n";
        return 1;
    }
    if (!place_groups(b, out)) return 1;
    return write_outputs(b, program, out);
}

} // namespace

int run_build(std::span<const std::string_view> args, std::ostream& out, bool terminal) {
    build_request request;
    if (std::string message = scan_build_arguments(args, request); !message.empty()) {
        out << message;
        return message.starts_with("Usage") ? 0 : 1;
    }
    try {
        return build(request, out, terminal);
    } catch (const std::bad_alloc&) {
        out << "Out of memory\n";
        return 1;
    }
}

} // namespace vardel
