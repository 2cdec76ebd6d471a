// The command line driver: vardel [-r | -d] [--long-options] pal_cnt pal_size in_file out_file.
#pragma once

#include "bitmap/bitmap.h"
#include "common/common.h"
#include "dither/dither.h"
#include "encode/encode.h"
#include "merge/merge.h"
#include "palette_file/palette_file.h"
#include "sprites/sprites.h"
#include "tiles/tiles.h"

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

// One more picture of a run: converted with the same palettes, written with its own tiles and map.
struct picture_files {
    std::string in_file;
    std::string out_file;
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
    layer_settings layers;
    bool first_palette_given = false;         // then the banks must fit the GBA's 16
    bool first_tile_given = false;            // then -r's tiles must fit a map's 1024
    std::string palette_file;                 // fixed palettes to convert with; empty: built
    std::vector<picture_files> more_pictures; // with the palettes of all pictures together
    bool shared_tiles = false;                // -d: one tile set for every picture
    std::optional<sprite_shape> sprites;      // a sheet of frames of this shape, as objects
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
    // A sheet of sprites: its frames were converted stacked (stack_frames), as the tiles above.
    std::optional<frame_sheet> frames{};
};

// Cuts the picture into tiles and their transparent pixels (alpha below 128, and the 8-bit
// color `transparent_key`), and releases it.
cut_picture cut_bitmap(bitmap&& image, std::optional<std::uint32_t> transparent_key);

// The palettes of a run: how many, their layout, and the imposed ones.
struct palette_choice {
    std::int32_t pal_cnt = 0;
    palette_layout layout;
    palette_file imposed; // palettes kept as they are; none: built from the pictures
};

// Every stage from the tiles to the dithered slots, for one or more pictures with one set of
// palettes: group the tiles of all of them, build the palettes (or take the imposed ones),
// dither each picture, and merge tiles to a budget. With `refine`, pictures whose tiles' colors
// fit the palettes are shown exactly; any others have their groups and palettes refined for
// the chosen dithering (the tile assignment alone for imposed palettes), a refinement kept
// only if it shows the pictures with less error than the unrefined result. With `max_tiles`,
// the most alike tiles of each picture are merged last. `choices` has one entry per picture:
// each picture's tile budget, and the first one's refinement and dithering for all. Every
// picture's tiles are released as soon as they have been taken in.
std::vector<dithered_picture> convert_pictures(std::vector<cut_picture>&& pictures,
                                               const palette_choice& palettes,
                                               std::span<const conversion_choices> choices);

// convert_pictures for one picture with built palettes, cut from `image` without a color key.
dithered_picture convert_picture(bitmap&& image, std::int32_t pal_cnt, std::int32_t pal_size,
                                 const conversion_choices& choices = {});

// The message for transparent pixels when every palette has one slot.
std::string transparency_needs_two_slots();

// Encodes the outputs of every picture that output_mode asks for (the palettes once, in the main
// picture's files) and writes them all or none. Returns the message that ends the run, or
// nothing when they were written.
std::string write_outputs(std::span<const dithered_picture> pictures, const run_settings& s);

// The usage text, nine lines.
std::string usage_text();

// Every option, one line each (--help), and the version (--version).
std::string help_text();
std::string version_text();

// Runs the whole conversion, printing every message on `out`. Returns the exit status: 0 when
// the conversion ran, 1 on any failure.
int run_vardel(std::span<const std::string_view> args, std::ostream& out);

} // namespace vardel
