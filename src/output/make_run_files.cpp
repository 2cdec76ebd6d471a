// A run's steps from reading to the encoded files.
#include "output/output_steps.h"

#include <ostream>
#include <sstream>

namespace vardel {
namespace {

// The reader's messages and notices for one picture of several, each naming the picture.
std::string name_picture(const std::string& text, const std::string& in_file) {
    std::string named;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = text.find('\n', at + 1);
        const std::size_t end = next == std::string::npos ? text.size() : next;
        named.append(text, at, end - at).append(": ").append(in_file);
        at = end;
    }
    return named;
}

// Every picture of the run, the main one first, cut into tiles. False after a reader's message,
// or with the message of a picture that the settings cannot write. With several pictures, each
// message names the picture it is about.
bool read_pictures(const run_settings& s, std::vector<cut_picture>& pictures,
                   std::ostream& messages, std::string& refusal) {
    std::vector<std::string> in_files{s.in_file};
    for (const picture_files& more : s.more_pictures) in_files.push_back(more.in_file);
    const bool several = in_files.size() > 1;
    for (const std::string& in_file : in_files) {
        bitmap image;
        std::ostringstream said;
        const int status = read_bitmap(in_file, image, several ? said : messages);
        if (several) messages << name_picture(said.str(), in_file);
        if (status != 0) return false;
        pictures.push_back(cut_bitmap(std::move(image), s.layers.transparent_key));
        refusal = refuse_picture(s, pictures.back(), pictures.size() - 1);
        if (several && !refusal.empty()) refusal = name_picture(refusal, in_file);
        if (!refusal.empty()) return false;
    }
    return true;
}

} // namespace

run_files make_run_files(const run_settings& s, std::ostream& messages) {
    run_files run;
    run.message = refuse_same_files(s);
    if (!run.message.empty()) return run;
    palette_file imposed;
    if (!s.palette_file.empty() &&
        read_palette_file(s.palette_file, s.pal_cnt, slots_for_pal_size(s.pal_size), imposed,
                          messages) != 0)
        return run;
    std::vector<cut_picture> pictures;
    if (!read_pictures(s, pictures, messages, run.message)) return run;
    const output_plan plan = plan_outputs(s, pictures, std::move(imposed));
    run.message = refuse_plan(plan);
    if (!run.message.empty()) return run;
    if (plan.frames) {
        messages << notice_for_frames(pictures[0], *plan.frames);
        pictures[0] = stack_frames(std::move(pictures[0]), *plan.frames);
    }
    std::vector<conversion_choices> choices;
    for (const picture_plan& p : plan.pictures) choices.push_back(p.choices);
    std::vector<converted_picture> converted =
        convert_pictures(std::move(pictures), plan.palettes, choices);
    converted[0].frames = plan.frames;
    run.message = encode_outputs(plan, converted, run.files);
    run.ok = run.message.empty();
    if (!run.ok) run.files.clear();
    return run;
}

} // namespace vardel
