// The run: check the arguments, read, convert, write, and report the outcome.
#include "cli/cli.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

// Every picture of the run, the main one first, cut into tiles. False after a reader's message,
// or after a picture that the settings cannot write.
bool read_pictures(const run_settings& s, std::vector<cut_picture>& pictures, std::ostream& out) {
    std::vector<std::string> in_files{s.in_file};
    for (const picture_files& more : s.more_pictures) in_files.push_back(more.in_file);
    for (const std::string& in_file : in_files) {
        bitmap image;
        if (read_bitmap(in_file, image, out) != 0) return false;
        pictures.push_back(cut_bitmap(std::move(image), s.layers.transparent_key));
        if (const std::string message = refuse_picture(s, pictures.back(), pictures.size() - 1);
            !message.empty()) {
            out << message;
            return false;
        }
    }
    return true;
}

// Reads, converts and writes, printing every message; returns the exit status.
int convert_and_write(const run_settings& s, std::ostream& out) {
    palette_file imposed;
    if (!s.palette_file.empty() &&
        read_palette_file(s.palette_file, s.pal_cnt, slots_for_pal_size(s.pal_size), imposed,
                          out) != 0)
        return 1;
    std::vector<cut_picture> pictures;
    if (!read_pictures(s, pictures, out)) return 1;
    const output_plan plan = plan_outputs(s, pictures, std::move(imposed));
    if (plan.frames) {
        out << notice_for_frames(pictures[0], *plan.frames);
        pictures[0] = stack_frames(pictures[0], *plan.frames);
    }
    std::vector<conversion_choices> choices;
    for (const picture_plan& p : plan.pictures) choices.push_back(p.choices);
    std::vector<converted_picture> converted =
        convert_pictures(std::move(pictures), plan.palettes, choices);
    converted[0].frames = plan.frames;
    std::vector<output_file> files;
    std::string message = encode_outputs(plan, converted, files);
    if (message.empty() && plan.output != output_kind::none)
        message = message_for(save_files(files));
    out << message;
    return message.empty() ? 0 : 1;
}

} // namespace

int run_vardel(std::span<const std::string_view> args, std::ostream& out) {
    const scan_result scan = scan_arguments(args);
    if (scan.settings.request == run_request::help) {
        out << help_text();
        return 0;
    }
    if (scan.settings.request == run_request::version) {
        out << version_text();
        return 0;
    }
    // Known from the settings alone, so the picture is not read in vain.
    std::string message = scan.message.empty() ? refuse_settings(scan.settings) : scan.message;
    if (!message.empty()) {
        out << message;
        return 1;
    }
    try {
        return convert_and_write(scan.settings, out);
    } catch (const std::bad_alloc&) {
        out << "\nOut of memory";
        return 1;
    }
}

} // namespace vardel
