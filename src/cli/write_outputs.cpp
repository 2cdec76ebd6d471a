// The output files of a run: encoded for every picture, then written all or none.
#include "cli/gba_output.h"

namespace vardel {

std::string write_outputs(std::span<const dithered_picture> pictures, const run_settings& s) {
    std::vector<output_file> files;
    switch (s.output_mode) {
    case 'b':
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const dithered_picture& d = pictures[i];
            const std::string& out_file = i == 0 ? s.out_file : s.more_pictures[i - 1].out_file;
            if (d.frames) {
                files.push_back(encode_sprite_preview(d, s, out_file));
                continue;
            }
            files.push_back(
                {out_file + ".bmp",
                 encode_bitmap(d.index_tiles, d.tiles_x, d.tiles_y, d.palette_set,
                               slots_for_pal_size(s.pal_size), d.tile_groups, s.layers)});
        }
        break;
    case 'r':
    case 'd':
        if (std::string message = pictures[0].frames ? add_sprite_files(pictures[0], s, files)
                                                     : add_gba_files(pictures, s, files);
            !message.empty())
            return message;
        break;
    default:
        return {}; // any other option letter converts and writes nothing
    }
    return message_for(save_files(files));
}

} // namespace vardel
