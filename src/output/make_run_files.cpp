// A run's steps from reading to the encoded files.
#include "output/output_steps.h"

#include <ostream>

namespace vardel {
namespace {

// Every picture of the run, the main one first, cut into tiles. False after a reader's message,
// or with the message of a picture that the settings cannot write.
bool read_pictures(const run_settings& s, std::vector<cut_picture>& pictures,
                   std::ostream& messages, std::string& refusal) {
    std::vector<std::string> in_files{s.in_file};
    for (const picture_files& more : s.more_pictures) in_files.push_back(more.in_file);
    for (const std::string& in_file : in_files) {
        bitmap image;
        if (read_bitmap(in_file, image, messages) != 0) return false;
        pictures.push_back(cut_bitmap(std::move(image), s.layers.transparent_key));
        refusal = refuse_picture(s, pictures.back(), pictures.size() - 1);
        if (!refusal.empty()) return false;
    }
    return true;
}

} // namespace

read_run read_run_inputs(const run_settings& s, std::ostream& messages) {
    read_run run;
    palette_file imposed;
    if (!s.palette_file.empty() &&
        read_palette_file(s.palette_file, s.pal_cnt, slots_for_pal_size(s.pal_size), imposed,
                          messages) != 0)
        return run;
    if (!read_pictures(s, run.pictures, messages, run.message)) return run;
    run.plan = plan_outputs(s, run.pictures, std::move(imposed));
    run.message = refuse_plan(run.plan);
    if (!run.message.empty()) return run;
    if (run.plan.frames) {
        messages << notice_for_frames(run.pictures[0], *run.plan.frames);
        run.pictures[0] = stack_frames(run.pictures[0], *run.plan.frames);
    }
    run.ok = true;
    return run;
}

converted_run convert_read_run(read_run&& read) {
    converted_run run;
    run.message = std::move(read.message);
    if (!read.ok) return run;
    run.plan = std::move(read.plan);
    std::vector<conversion_choices> choices;
    for (const picture_plan& p : run.plan.pictures) choices.push_back(p.choices);
    run.pictures = convert_pictures(std::move(read.pictures), run.plan.palettes, choices);
    run.pictures[0].frames = run.plan.frames;
    run.ok = true;
    return run;
}

converted_run convert_run(const run_settings& s, std::ostream& messages) {
    return convert_read_run(read_run_inputs(s, messages));
}

run_files encode_run(const converted_run& converted) {
    run_files run;
    run.message = converted.message;
    if (!converted.ok) return run;
    run.message = encode_outputs(converted.plan, converted.pictures, run.files, &run.layouts);
    run.ok = run.message.empty();
    if (!run.ok) {
        run.files.clear();
        run.layouts.clear();
    }
    return run;
}

run_files make_run_files(const run_settings& s, std::ostream& messages) {
    return encode_run(convert_run(s, messages));
}

} // namespace vardel
