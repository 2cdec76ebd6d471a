// The run: check the arguments, read, convert, write, and report the outcome.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "cli/gba_output.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

// The message that ends the run, or nothing when the output was written.
std::string write_output(const dithered_picture& d, const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    switch (s.output_mode) {
    case 'b':
        return message_for(write_bitmap(s.out_file, d.index_tiles, d.tiles_x, d.tiles_y,
                                        d.palette_set, pal_slots, d.tile_groups));
    case 'r':
    case 'd':
        return write_gba_data(d, s);
    default:
        return {}; // any other option letter converts and writes nothing
    }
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
        bitmap image;
        if (read_bitmap(scan.settings.in_file, image, out) != 0) return 1;
        if (const std::string message = check_background_size(
                image.info_header.biWidth / tile_size, image.info_header.biHeight / tile_size,
                scan.settings);
            !message.empty()) {
            out << message;
            return 1;
        }
        const conversion_choices choices =
            choices_for(scan.settings, image.info_header.biWidth / tile_size,
                        image.info_header.biHeight / tile_size);
        const dithered_picture d = convert_picture(std::move(image), scan.settings.pal_cnt,
                                                   scan.settings.pal_size, choices);
        if (const std::string message = write_output(d, scan.settings); !message.empty()) {
            out << message;
            return 1;
        }
    } catch (const std::bad_alloc&) {
        out << "\nOut of memory";
        return 1;
    }
    return 0;
}

} // namespace vardel
