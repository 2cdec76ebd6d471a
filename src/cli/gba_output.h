// The GBA data of -r and -d in the encodings the command line asks for.
#pragma once

#include "cli/cli.h"

#include <string>

namespace vardel {

// What the settings alone rule out: encodings without -r or -d, more palettes than a GBA map's
// bank field can name, shared tiles in an affine map. Empty when the run may go on.
std::string check_gba_settings(const run_settings& s);

// Whether a picture of tiles_x by tiles_y tiles fits the background that --map asks for.
std::string check_background_size(std::int32_t tiles_x, std::int32_t tiles_y,
                                  const run_settings& s);

// The choices of the conversion for a picture of tiles_x by tiles_y tiles, with the tiles that
// -d lets share a stored tile: only without flips and of one group on an affine map, of one
// group in the 8-bit layout. Where the background is larger than the picture its layout may add
// a blank tile, for which --max-tiles keeps room.
conversion_choices choices_for(const run_settings& s, std::int32_t tiles_x, std::int32_t tiles_y);

// The message of a save that failed, or nothing.
std::string message_for(const save_status& saved);

// Encodes the data of every picture (the main one first, then those of --picture) and adds its
// files to `files`: the palettes once, with the main picture's raw files, and with shared tiles
// the tile set there too. The message that ends the run, or nothing.
std::string add_gba_files(std::span<const dithered_picture> pictures, const run_settings& s,
                          std::vector<output_file>& files);

// What the settings rule out for --sprites: the options of backgrounds alone, more palettes than
// the objects' banks, and for 256 colors more than one palette or tile numbers of 16 colors.
// Empty when the run may go on, or without --sprites.
std::string check_sprite_settings(const run_settings& s);

// The notice for a sheet of tiles_x by tiles_y tiles that holds more than its whole frames.
std::string notice_for_frames(std::int32_t tiles_x, std::int32_t tiles_y, const frame_sheet& f);

// The preview of a converted sheet, `out_file` + ".bmp": the frames in their places.
output_file encode_sprite_preview(const dithered_picture& d, const run_settings& s,
                                  const std::string& out_file);

// The objects' files of a converted sheet for -r and -d: its tiles, frame table and palettes, in
// the encoding asked for. The message that ends the run (the tiles exceed what objects can
// number), or nothing.
std::string add_sprite_files(const dithered_picture& d, const run_settings& s,
                             std::vector<output_file>& files);

} // namespace vardel
