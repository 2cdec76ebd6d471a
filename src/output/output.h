// What a run writes: the settings the command line gives, the refusals of what cannot be
// written, the plan of every picture's files, and the files themselves.
#pragma once

#include "convert/convert.h"
#include "encode/encode.h"
#include "save/save.h"
#include "sprites/sprites.h"
#include "target/target.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vardel {

// What the command line asks for: a conversion, or only the help or the version.
enum class run_request { convert, help, version };

// What a conversion writes: the bitmap preview, the raw GBA data, or the raw data with each
// repeated tile once.
enum class output_kind { bitmap, raw, deduplicated };

// One more picture of a run: converted with the same palettes, written with its own tiles and map.
struct picture_files {
    std::string in_file;
    std::string out_file;
};

// A part of a picture, in pixels from its top-left corner.
struct picture_area {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Everything the command line sets for a run.
struct run_settings {
    run_request request = run_request::convert;
    output_kind output = output_kind::bitmap;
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
    console target = console::gba;            // the console whose data is written
    std::optional<std::uint32_t> backdrop;    // 0xRRGGBB: palette 0's slot 0 of -r's and -d's .pal
    std::optional<picture_area> area;         // every picture cut to this part first
    bool keep_indices = false; // an indexed picture's palettes and slots kept as drawn
};

// The run's pictures and their outputs, the main one first.
std::vector<picture_files> list_pictures(const run_settings& s);

// What the settings alone rule out, before any file is read: the message that ends the run,
// or nothing.
std::string refuse_settings(const run_settings& s);

// The files that a run of these settings writes, known before any picture is read: each
// picture's out_file with the extensions of its output kind and format, less the palettes and the
// shared tile set that later pictures take from the main one. None for help or version.
std::vector<std::string> list_output_paths(const run_settings& s);

// Two outputs of the run that are one file, or an output that is one of the run's inputs (its
// pictures, its palette file), compared as the files they are, whatever path names them: the
// message naming both that ends the run, or nothing. Looks at the file system; nothing is read.
std::string refuse_same_files(const run_settings& s);

// What a picture just read rules out (too large for the background asked for, transparent
// pixels without a slot for them).
std::string refuse_picture(const run_settings& s, const cut_picture& p);

// What a picture's size rules out for the area asked for (it must lie inside), or nothing.
std::string refuse_area(const run_settings& s, std::int32_t width, std::int32_t height);

// One picture's part of the run: how it is converted and which files it writes.
struct picture_plan {
    std::string in_file;
    std::string out_file;
    conversion_choices choices;  // its own tile budget, the sharing its map allows
    bool holds_palettes = false; // the main picture: the others name its palettes
    bool holds_tiles = true;     // false for the pictures that name a shared tile set
    std::size_t tile_budget = 0; // --max-tiles as given: -d stores no more, a blank tile with them
};

// The settings resolved once the pictures are read: the palettes, the layout and encoding of
// the outputs, and each picture's part.
struct output_plan {
    output_kind output = output_kind::bitmap;
    palette_choice palettes;
    int pal_slots = 16;
    encoding encode;
    layer_settings layers;
    bool shared_tiles = false;
    bool checks_text_map = false;      // the map's tile numbers and banks must fit a text map
    std::optional<frame_sheet> frames; // a sheet of sprites, converted stacked
    console target = console::gba;     // another console's data: its own files (console_files)
    int bits_per_pixel = 4;            // the console's tiles for palettes of pal_slots
    std::vector<picture_plan> pictures;
    std::optional<std::uint32_t> backdrop; // 0xRRGGBB: palette 0's slot 0 in the GBA data
};

// The plan for the settings and the pictures as read (the main one first), with the palettes
// read from the palette file, if any.
output_plan plan_outputs(const run_settings& s, std::span<const cut_picture> pictures,
                         palette_file imposed);

// The notice for a sheet whose whole frames leave tiles over, or nothing.
std::string notice_for_frames(const cut_picture& sheet, const frame_sheet& frames);

// The files of the converted pictures as the plan asks: the palettes once, with the main
// picture, and a shared tile set there too. Nothing is added, and the message that ends the run
// returned, where the data exceeds what the GBA can address or LZ77 can hold. With `layouts`, the
// counts of each picture's GBA data are added there too (none for previews).
std::string encode_outputs(const output_plan& plan, std::span<const converted_picture> pictures,
                           std::vector<output_file>& files,
                           std::vector<gba_layout>* layouts = nullptr);

// The message of a save that failed, or nothing.
std::string message_for(const save_status& saved);

// Every step of a run but the saving: the palette file and the pictures read (their readers
// print their messages and notices on `messages`, the crop notice of a sheet too), what cannot be
// written refused, the pictures converted and their files encoded. Not ok after a reader's
// message, or with the message that ends the run; else ok with the files to save.
struct run_files {
    bool ok = false;
    std::string message;
    std::vector<output_file> files;
    std::vector<gba_layout> layouts; // the counts of each picture's GBA data, as encode_outputs
};
run_files make_run_files(const run_settings& s, std::ostream& messages);

// make_run_files in two halves, for a front end that encodes one conversion more than once (the
// project planner places a conversion's tiles only once it knows how many there are). The
// conversion does not depend on the plan's layers, so encoding it with other first palettes
// and tiles gives the files of a run that had them in its settings.
struct converted_run {
    bool ok = false;
    std::string message;
    output_plan plan;
    std::vector<converted_picture> pictures;
};
converted_run convert_run(const run_settings& s, std::ostream& messages);
run_files encode_run(const converted_run& run);

// convert_run's first half, for a front end that holds a run's conversion from before: the
// palette file and the pictures read, the plan made and a sheet's frames stacked; its second
// half converts them.
struct read_run {
    bool ok = false;
    std::string message;
    output_plan plan;
    std::vector<cut_picture> pictures;
};
read_run read_run_inputs(const run_settings& s, std::ostream& messages);
converted_run convert_read_run(read_run&& run);

} // namespace vardel
