// The stages one after the other in this process, each timed on its own.
#include "bench.h"
#include "bitmap/bitmap.h"
#include "quantize/quantize.h"
#include "raw/raw.h"
#include "reference/reference.h"
#include "save/save.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace vardel::bench {
namespace {

using clock = std::chrono::steady_clock;

double ms_since(clock::time_point start) {
    return std::chrono::duration<double, std::milli>(clock::now() - start).count();
}

// Times one stage: `ms` receives its milliseconds, and the stage's result is returned.
template <class F> auto timed(double& ms, F&& stage) {
    const clock::time_point start = clock::now();
    // The stage's locals are destroyed before the clock is read again, so freeing them counts
    // towards its time.
    auto result = stage();
    ms = ms_since(start);
    return result;
}

// Sorts its own copy and needs at least one value. An even count gives the upper of the middle
// two: 4, 1, 3, 2 gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// Takes a picture from file to saved output, each stage using what the earlier ones left in the
// result. The literal kind swaps in the reference versions of color reduction, palette building
// and dithering; reading, cutting, tile means, group assignment, encoding and saving are the same
// code for both kinds. Throws when the picture cannot be read or an output cannot be written.
stage_run run_stages(const std::string& in_file, run_mode mode, stages kind,
                     const std::string& out_base) {
    const bool literal = kind == stages::literal;
    stage_run run;
    stage_times& ms = run.ms;
    // References into run, so filling them fills the returned result.
    converted_picture& d = run.result;
    group_palettes& groups = d.tiles.groups;
    bitmap image = timed(ms.read, [&] {
        bitmap b;
        std::ostringstream messages;
        if (read_bitmap(in_file, b, messages) != 0)
            throw std::runtime_error("cannot read " + in_file);
        return b;
    });
    // The tile counts must be taken before the cut stage, which empties image along with its
    // header. The division drops a partial tile at the edge.
    d.tiles_x = image.info_header.biWidth / tile_size;
    d.tiles_y = image.info_header.biHeight / tile_size;
    const std::vector<tile_pixels> tile_set = timed(ms.cut, [&] {
        std::vector<tile_pixels> tiles =
            cut_tiles(image.pixels, image.info_header, image.color_table);
        // Drops the decoded picture as soon as the tiles exist; its release is part of the cut
        // time.
        image = bitmap{};
        return tiles;
    });
    // The tile means are reduced to pal_cnt colors, and these colors then serve as the groups the
    // tiles are assigned to. Palettes and dithering both depend on this assignment.
    groups.tile_groups = timed(ms.group, [&] {
        const std::vector<color6> means = compute_tile_means(tile_set);
        std::vector<color6> group_colors(static_cast<std::size_t>(mode.pal_cnt));
        if (literal)
            reference::reduce_colors(means, group_colors);
        else
            reduce_colors(means, group_colors);
        return assign_tile_groups(means, group_colors);
    });
    groups.palette_set = timed(ms.palettes, [&] {
        return literal ? reference::build_group_palettes(tile_set, groups.tile_groups, mode.pal_cnt,
                                                         mode.pal_size)
                       : build_group_palettes(tile_set, groups.tile_groups, mode.pal_cnt,
                                              mode.pal_size);
    });
    d.tiles.index_tiles = timed(ms.dither, [&] {
        return literal ? reference::dither_tiles(tile_set, d.tiles_x, d.tiles_y, groups.palette_set,
                                                 groups.tile_groups, mode.pal_size)
                       : dither_tiles({tile_set, {}, d.tiles_x, d.tiles_y}, groups, mode.pal_size);
    });
    const int pal_slots = slots_for_pal_size(mode.pal_size);
    // Encoding and saving are timed together, here and for the raw files.
    const save_status bmp = timed(ms.write_bmp, [&] {
        const output_file file{out_base + "_bmp.bmp",
                               encode_bitmap(d.tiles, d.tiles_x, d.tiles_y, pal_slots)};
        return save_files({&file, 1});
    });
    const save_status raw = timed(ms.write_raw, [&] {
        raw_data r = encode_raw(d.tiles, pal_slots);
        // Moved, so the encoded data is not copied within the timed stage.
        const output_file files[] = {{out_base + "_raw.gfx", std::move(r.gfx)},
                                     {out_base + "_raw.map", std::move(r.map)},
                                     {out_base + "_raw.pal", std::move(r.pal)}};
        return save_files(files);
    });
    // Checked after both writes, so a failed bitmap does not keep the raw files from being tried.
    if (!bmp.ok || !raw.ok) throw std::runtime_error("cannot write " + out_base);
    return run;
}

// Each stage gets its own median over the runs, so the figures may come from different runs and
// their sum need not be the time of any single one. runs must be at least 1, since median needs a
// value.
stage_times median_stage_times(const std::string& in_file, run_mode mode, stages kind,
                               const std::string& out_base, int runs) {
    std::vector<stage_times> all;
    for (int i = 0; i < runs; ++i) all.push_back(run_stages(in_file, mode, kind, out_base).ms);
    auto median_of = [&](double stage_times::*field) {
        std::vector<double> values;
        for (const stage_times& t : all) values.push_back(t.*field);
        return median(values);
    };
    // The initializers are positional and must follow the order in which stage_times declares its
    // fields.
    return {median_of(&stage_times::read),     median_of(&stage_times::cut),
            median_of(&stage_times::group),    median_of(&stage_times::palettes),
            median_of(&stage_times::dither),   median_of(&stage_times::write_bmp),
            median_of(&stage_times::write_raw)};
}

} // namespace vardel::bench
