// The run sequence: read, cut, group, build palettes, dither, write.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "dither/dither.h"
#include "quantize/quantize.h"
#include "raw/raw.h"
#include "tiles/tiles.h"

#include <new>
#include <ostream>

namespace vardel {
namespace {

struct dithered_picture {
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    std::vector<std::uint8_t> tile_groups;
    std::vector<palette> palette_set;
    std::vector<tile_indices> index_tiles;
};

// Every stage from the tiles to the dithered slots. Each array is released as soon as the
// stages after it no longer need it.
dithered_picture convert_tiles(bitmap&& image, const run_settings& s) {
    dithered_picture d;
    d.tiles_x = image.info_header.biWidth / tile_size;
    d.tiles_y = image.info_header.biHeight / tile_size;
    std::vector<tile_pixels> tile_set =
        cut_tiles(image.pixels, image.info_header, image.color_table);
    image = bitmap{};
    {
        const std::vector<color6> tile_means = compute_tile_means(tile_set);
        std::vector<color6> group_colors(static_cast<std::size_t>(s.pal_cnt)); // zero-filled
        reduce_colors(tile_means, group_colors);
        d.tile_groups = assign_tile_groups(tile_means, group_colors);
    }
    d.palette_set = build_group_palettes(tile_set, d.tile_groups, s.pal_cnt, s.pal_size);
    d.index_tiles =
        dither_tiles(tile_set, d.tiles_x, d.tiles_y, d.palette_set, d.tile_groups, s.pal_size);
    return d;
}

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
        const dithered_picture d = convert_tiles(std::move(image), scan.settings);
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
