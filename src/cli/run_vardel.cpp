// The run: check the arguments, read, convert, write, and report the outcome.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "cli/gba_output.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

// Every picture of the run, the main one first, cut into tiles. False after a reader's message,
// or after a picture too large for the background asked for.
bool read_pictures(const run_settings& s, std::vector<cut_picture>& pictures, std::ostream& out) {
    std::vector<std::string> in_files{s.in_file};
    for (const picture_files& more : s.more_pictures) in_files.push_back(more.in_file);
    for (const std::string& in_file : in_files) {
        bitmap image;
        if (read_bitmap(in_file, image, out) != 0) return false;
        if (const std::string message = check_background_size(
                image.info_header.biWidth / tile_size, image.info_header.biHeight / tile_size, s);
            !message.empty()) {
            out << message;
            return false;
        }
        pictures.push_back(cut_bitmap(std::move(image), s.layers.transparent_key));
    }
    return true;
}

bool has_transparent_pixels(std::span<const cut_picture> pictures) {
    for (const cut_picture& p : pictures)
        if (!p.tile_masks.empty()) return true;
    return false;
}

// Reads, converts and writes, printing every message; returns the exit status.
int convert_and_write(run_settings s, std::ostream& out) {
    palette_choice choice{s.pal_cnt, {}, {}};
    if (!s.palette_file.empty() &&
        read_palette_file(s.palette_file, s.pal_cnt, slots_for_pal_size(s.pal_size), choice.imposed,
                          out) != 0)
        return 1;
    std::vector<cut_picture> pictures;
    if (!read_pictures(s, pictures, out)) return 1;
    std::optional<frame_sheet> frames;
    if (s.sprites) {
        frames = frame_sheet_for(pictures[0].tiles_x, pictures[0].tiles_y, *s.sprites);
        out << notice_for_frames(pictures[0].tiles_x, pictures[0].tiles_y, *frames);
        pictures[0] = stack_frames(pictures[0], *frames);
    }
    // Any transparent pixel keeps slot 0 of every palette for it.
    s.layers.transparency = s.layers.transparency || has_transparent_pixels(pictures);
    if (s.layers.transparency && s.pal_size == 1) {
        out << transparency_needs_two_slots();
        return 1;
    }
    choice.layout = palette_layout(s.pal_size, s.layers.transparency);
    std::vector<conversion_choices> choices;
    for (const cut_picture& p : pictures) choices.push_back(choices_for(s, p.tiles_x, p.tiles_y));
    std::vector<dithered_picture> converted =
        convert_pictures(std::move(pictures), choice, choices);
    converted[0].frames = frames;
    if (const std::string message = write_outputs(converted, s); !message.empty()) {
        out << message;
        return 1;
    }
    return 0;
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
    if (!scan.message.empty()) {
        out << scan.message;
        return 1;
    }
    // Known from the settings alone, so the picture is not read in vain.
    if (const std::string message = check_gba_settings(scan.settings); !message.empty()) {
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
