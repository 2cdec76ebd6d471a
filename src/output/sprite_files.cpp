// A sheet of sprites: its preview, and its objects' data for -r and -d.
#include "output/output_steps.h"

namespace vardel {

// Lays the sheet's tiles out again as a bitmap whose size is counted in tiles: 4 by 2 frames of 2
// by 2 tiles each give 8 by 4. The sheet must have its frames set, as they are read unchecked.
output_file encode_sprite_preview(const output_plan& plan, const converted_picture& sheet) {
    const frame_sheet& frames = *sheet.frames;
    const std::vector<std::size_t> where = find_sheet_tiles(frames);
    // One list of positions picks from both arrays, so that a tile's group and its pixels stay at
    // the same index; the palettes are taken whole.
    const converted_tiles shown{{pick_tiles(std::span(sheet.tiles.groups.tile_groups), where),
                                 sheet.tiles.groups.palette_set},
                                pick_tiles(std::span(sheet.tiles.index_tiles), where)};
    return {plan.pictures[0].out_file + ".bmp",
            encode_preview(plan, shown, frames.frames_x * frames.tiles_wide(),
                           frames.frames_y * frames.tiles_high())};
}

// Returns the first refusal's message, or an empty string on success. Nothing is appended to files
// or layouts until every check has passed, so a refusal leaves both as they were.
std::string add_sprite_files(const output_plan& plan, const converted_picture& sheet,
                             std::vector<output_file>& files, std::vector<gba_layout>* layouts) {
    const frame_sheet& frames = *sheet.frames;
    const std::vector<std::size_t> where = find_object_tiles(frames);
    const converted_tiles objects{{pick_tiles(std::span(sheet.tiles.groups.tile_groups), where),
                                   sheet.tiles.groups.palette_set},
                                  pick_tiles(std::span(sheet.tiles.index_tiles), where)};
    gba_data data = encode_sprites(objects, frames, plan.pal_slots,
                                   plan.output == output_kind::deduplicated, plan.layers);
    if (std::string message = refuse_object_tiles(plan, data.layout); !message.empty())
        return message;
    if (std::string message = compress_as_planned(plan, data); !message.empty()) return message;
    if (std::string message = refuse_empty_arrays(plan, data, plan.pictures[0].in_file);
        !message.empty())
        return message;
    // Copied before the next statement moves data away; layouts may be null.
    if (layouts) layouts->push_back(data.layout);
    for (output_file& f :
         list_output_files(plan.pictures[0].out_file, std::move(data), plan.encode.format))
        files.push_back(std::move(f));
    return {};
}

} // namespace vardel
