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
// A picture with no whole tile has empty tiles and map, which ISO C cannot define.
std::string refuse_empty_arrays(const output_plan& plan, const gba_data& data,
                                const std::string& picture);

// The files of -r and -d for backgrounds, and for a sheet of sprites.
std::string add_background_files(const output_plan& plan,
                                 std::span<const converted_picture> pictures,
                                 std::vector<output_file>& files);
std::string add_sprite_files(const output_plan& plan, const converted_picture& sheet,
                             std::vector<output_file>& files);

// The preview of a sheet of sprites: the frames in their places.
output_file encode_sprite_preview(const output_plan& plan, const converted_picture& sheet);

} // namespace vardel
