// The groups of a build converted side by side on the free cores, each as one run would.
#include "common/threads.h"
#include "project/project_steps.h"

#include <new>
#include <sstream>

namespace vardel {

// Works on a copy, so the group's own settings keep the place they had.
run_settings settings_at(const run_settings& s, placement at) {
    run_settings placed = s;
    placed.layers.first_palette = at.first_palette;
    placed.layers.first_tile = at.first_tile;
    return placed;
}

namespace {

void convert_one(group_conversion& job, const group_run& group) {
    // Declared outside the try, so that what was said before memory ran out is still reported.
    std::ostringstream messages;
    try {
        const run_settings s = settings_at(group.settings, job.at);
        job.converted = convert_run(s, messages);
        job.files = encode_run(job.converted);
    } catch (const std::bad_alloc&) {
        // A conversion left half done is dropped with its files; only the message remains.
        job.converted = {};
        job.files = {};
        job.files.message = "\nOut of memory";
    }
    job.messages = messages.str() + job.files.message;
}

} // namespace

// Each part writes only to its own job and reads the groups, so the jobs need no lock. `done` is
// called by each part, even after one that ran out of memory, and must bear calls from several
// threads at once.
void convert_groups(std::span<group_conversion> jobs, std::span<const group_run> groups,
                    std::size_t threads, const std::function<void()>& done) {
    run_parts(jobs.size(), std::max<std::size_t>(1, std::min(threads, jobs.size())),
              [&](std::size_t i) {
                  convert_one(jobs[i], groups[jobs[i].group]);
                  done();
              });
}

// Needs a job whose `converted` is already filled. The files are returned, and job.files is left
// alone.
run_files encode_at(group_conversion& job, placement at) {
    job.at = at;
    job.converted.plan.layers.first_palette = at.first_palette;
    job.converted.plan.layers.first_tile = at.first_tile;
    return encode_run(job.converted);
}

} // namespace vardel
