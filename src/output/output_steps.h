// Private to the outputs: the refusals of converted data, and the encoders of each kind.
#pragma once

#include "output/output.h"

#include <string>

namespace vardel {

// Whether -r's or -d's map must fit a text map's tile numbers and banks: always with -d, and
// with -r once a background layout or a first tile is asked for (else its fields may overflow).
bool checks_text_map(const run_settings& s);

// What the plan rules out once the pictures are read: a backdrop where slot 0 holds colors of
// the picture.
std::string refuse_plan(const output_plan& plan);

// `tiles` counts the blank tile of the layout where it added one; the message names the
// picture's input when the run has several, and says what would make the tiles fit.
std::string refuse_map_tiles(const output_plan& plan, const picture_plan& picture,
                             std::size_t tiles, bool with_blank);
// -d's tiles beyond the picture's --max-tiles: only where the background's blank tile does not
// fit beside the one kept tile that the budget leaves.
std::string refuse_tile_budget(const output_plan& plan, const picture_plan& picture,
                               std::size_t tiles, bool with_blank);
std::string refuse_object_tiles(const output_plan& plan, const gba_layout& layout);
std::string refuse_lz77(const gba_data& data);
std::string refuse_compression(const gba_data& data, const array_compression& c);
// A picture with no whole tile has empty tiles and map, which ISO C cannot define.
std::string refuse_empty_arrays(const output_plan& plan, const gba_data& data,
                                const std::string& picture);
// The same for a console target's tiles and map, whose other form is the raw files.
std::string refuse_empty_console_arrays(const output_plan& plan, const console_data& bytes,
                                        const std::string& picture);
// --keep-indices keeps the slots of a picture that has them.
std::string refuse_colored_picture(const std::string& picture);

// The files of -r and -d for backgrounds, and for a sheet of sprites; with `layouts`, the counts
// of each picture's data.
std::string add_background_files(const output_plan& plan,
                                 std::span<const converted_picture> pictures,
                                 std::vector<output_file>& files, std::vector<gba_layout>* layouts);
std::string add_sprite_files(const output_plan& plan, const converted_picture& sheet,
                             std::vector<output_file>& files, std::vector<gba_layout>* layouts);

// The data of each picture's background, in rows, laid out as the plan asks, checked, compressed
// and written: the rest of add_background_files, which the DS's shares.
std::string add_text_data(const output_plan& plan, std::vector<gba_data> data,
                          std::vector<output_file>& files, std::vector<gba_layout>* layouts);

// The counts of a text background's data, numbered as the layer asks.
gba_data describe_layer(raw_data raw, const converted_picture& d, const output_plan& plan);

// The data compressed as --compress asks, whole (LZ77) or array by array, or why it cannot be.
std::string compress_as_planned(const output_plan& plan, gba_data& data);

// The arrays that the picture's files name from the main picture's.
borrowed_arrays borrowed_by(const picture_plan& p, const output_plan& plan);

// The preview of a sheet of sprites: the frames in their places.
output_file encode_sprite_preview(const output_plan& plan, const converted_picture& sheet);

// The preview of tiles_x by tiles_y converted tiles: the GBA's 8-bit bitmap (encode_bitmap), or
// what another console shows (encode_console_preview).
std::vector<std::uint8_t> encode_preview(const output_plan& plan, const converted_tiles& tiles,
                                         std::int32_t tiles_x, std::int32_t tiles_y);

// Another console's data of one picture with its counts, as its files and sources give them.
struct console_files {
    console_data bytes;
    std::size_t tile_count = 0;
    int bits_per_pixel = 4;
    std::int32_t map_width = 0;
    std::int32_t map_height = 0;
    std::int32_t pal_count = 0;
    int pal_entries = 0;
    int first_palette = 0;
    std::uint32_t first_tile = 0;
};

// Another console's files of -r and -d for backgrounds: its tiles, map (and attribute map) and
// palettes, checked against what its map addresses; the DS's through the GBA's encodings, which
// alone add their counts to `layouts`.
std::string add_console_files(const output_plan& plan, std::span<const converted_picture> pictures,
                              std::vector<output_file>& files, std::vector<gba_layout>* layouts);

// The files of `data`: out_file + ".gfx", ".map", ".atr" (the Game Boy Color's attribute map)
// and ".pal", or C sources (.c and .h) whose symbols begin with identifier_for_path(out_file).
std::vector<output_file> list_console_files(const std::string& out_file, const console_rules& r,
                                            console_files data, source_format format,
                                            const borrowed_arrays& borrowed);

} // namespace vardel
