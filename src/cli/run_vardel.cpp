// The run: check the arguments, read, convert, write, and report the outcome.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "raw/raw.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

save_status write_output(const dithered_picture& d, const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    switch (s.output_mode) {
    case 'b':
        return write_bitmap(s.out_file, d.index_tiles, d.tiles_x, d.tiles_y, d.palette_set,
                            pal_slots, d.tile_groups);
    case 'r': return write_raw(s.out_file, d.index_tiles, d.palette_set, pal_slots, d.tile_groups);
    default: return {}; // any other option letter converts and writes nothing
    }
}

} // namespace

int run_vardel(std::span<const std::string_view> args, std::ostream& out) {
    const scan_result scan = scan_arguments(args);
    if (!scan.message.empty()) {
        out << scan.message;
        return 1;
    }
    try {
        bitmap image;
        if (read_bitmap(scan.settings.in_file, image, out) != 0) return 1;
        const dithered_picture d =
            convert_picture(std::move(image), scan.settings.pal_cnt, scan.settings.pal_size);
        const save_status saved = write_output(d, scan.settings);
        if (!saved.ok) {
            out << "\nCannot write " << saved.failed_path;
            return 1;
        }
    } catch (const std::bad_alloc&) {
        out << "\nOut of memory";
        return 1;
    }
    return 0;
}

} // namespace vardel
