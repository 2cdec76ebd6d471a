// The run: check the arguments, read, convert, write, and report the outcome.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "raw/raw.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

std::string message_for(const save_status& saved) {
    return saved.ok ? std::string{} : "\nCannot write " + saved.failed_path;
}

// A GBA map's palette bank has four bits; the 8-bit layout's map names no palette.
std::string check_map_palettes(const run_settings& s) {
    if (s.output_mode != 'd' || !uses_4bpp(slots_for_pal_size(s.pal_size)) ||
        s.pal_cnt <= map_palette_limit)
        return {};
    return "\nToo many palettes for a GBA map: " + std::to_string(s.pal_cnt) + ", at most " +
           std::to_string(map_palette_limit);
}

std::string write_deduplicated(const dithered_picture& d, const std::string& out_file,
                               int pal_slots) {
    deduplicated_raw dedup =
        encode_deduplicated(d.index_tiles, d.palette_set, pal_slots, d.tile_groups);
    if (dedup.kept_tiles > map_tile_limit)
        return "\nToo many tiles for a GBA map: " + std::to_string(dedup.kept_tiles) +
               " distinct tiles, at most " + std::to_string(map_tile_limit);
    return message_for(save_raw(out_file, std::move(dedup.raw)));
}

// The message that ends the run, or nothing when the output was written.
std::string write_output(const dithered_picture& d, const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    switch (s.output_mode) {
    case 'b':
        return message_for(write_bitmap(s.out_file, d.index_tiles, d.tiles_x, d.tiles_y,
                                        d.palette_set, pal_slots, d.tile_groups));
    case 'r':
        return message_for(
            write_raw(s.out_file, d.index_tiles, d.palette_set, pal_slots, d.tile_groups));
    case 'd':
        return write_deduplicated(d, s.out_file, pal_slots);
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
    if (const std::string message = check_map_palettes(scan.settings); !message.empty()) {
        out << message;
        return 1;
    }
    try {
        bitmap image;
        if (read_bitmap(scan.settings.in_file, image, out) != 0) return 1;
        const dithered_picture d =
            convert_picture(std::move(image), scan.settings.pal_cnt, scan.settings.pal_size,
                            scan.settings.refine);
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
