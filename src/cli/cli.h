// The command line driver: vardel [-r | -d] [--long-options] pal_cnt pal_size in_file out_file.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"
#include "dither/dither.h"
#include "encode/encode.h"
#include "merge/merge.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardel {

// What the command line asks for: a conversion, or only the help or the version.
enum class run_request { convert, help, version };

// How a picture is converted, beyond its palettes.
struct conversion_choices {
    bool refine = false; // improve the groups and palettes before dithering
    dither_method dither = dither_method::diffusion;
    std::size_t max_tiles = 0; // more distinct tiles than this are merged; 0: any number
    tile_sharing sharing{};    // which tiles may show the same stored tile
};

struct run_settings {
    run_request request = run_request::convert;
    char output_mode = 'b'; // b: bitmap, r: raw data, d: raw data without repeats, else nothing
    std::int32_t pal_cnt = 0;
    std::int32_t pal_size = 0; // 0: 15 colors + transparent slot 0
    std::string in_file;
    std::string out_file; // the writers add the extension
    encoding encode;      // map layout, compression and source format of -r and -d
    conversion_choices choices;
};

// A number as the standard text-to-integer rule reads it (leading space, one sign, digits up to
// the first other character, 0 without digits); empty when it leaves the signed 32-bit range.
std::optional<std::int32_t> parse_decimal(std::string_view text);

// Scans the arguments after the program name. Returns the settings, or the message that ends
// the run before any file is opened: the usage text, or a one-line error.
struct scan_result {
    run_settings settings;
    std::string message; // empty when the run may go on
};
scan_result scan_arguments(std::span<const std::string_view> args);

// The converted picture, ready for a writer.
struct dithered_picture {
    std::int32_t tiles_x = 0;
    std::int32_t tiles_y = 0;
    std::vector<std::uint8_t> tile_groups;
    std::vector<palette> palette_set;
    std::vector<tile_indices> index_tiles;
};

// Every stage from the picture to the dithered slots: cut, group, build palettes, dither. The
// picture is released as soon as its tiles are cut. With `refine`, a picture whose tiles' colors
// fit the palettes is shown exactly; any other has its groups and palettes refined for the
// chosen dithering, and the refined result is kept only if it shows the picture with less error
// than the unrefined one. With `max_tiles`, the most alike tiles are merged last.
dithered_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                 const conversion_choices& choices = {});

// The usage text, nine lines.
std::string usage_text();

// Every option, one line each (--help), and the version (--version).
std::string help_text();
std::string version_text();

// Runs the whole conversion, printing every message on `out`. Returns the exit status: 0 when
// the conversion ran, 1 on any failure.
int run_vardel(std::span<const std::string_view> args, std::ostream& out);

} // namespace vardel
