// The files of a run: the previews, or the GBA data of every picture in the encodings asked for.
#include "output/output_steps.h"

namespace vardel {

// Sends a run's pictures to the writer that its output kind and console call for. Previews become
// one bitmap for each picture, while data go to the sprite, GBA or console writer, which append to
// the same file list and return a message, empty on success.
std::vector<std::uint8_t> encode_preview(const output_plan& plan, const converted_tiles& tiles,
                                         std::int32_t tiles_x, std::int32_t tiles_y) {
    if (plan.target == console::gba)
        return encode_bitmap(tiles, tiles_x, tiles_y, plan.pal_slots, plan.layers);
    return encode_console_preview(rules_for(plan.target), tiles, tiles_x, tiles_y, plan.pal_slots,
                                  plan.layers.first_palette);
}

std::string encode_outputs(const output_plan& plan, std::span<const converted_picture> pictures,
                           std::vector<output_file>& files, std::vector<gba_layout>* layouts) {
    switch (plan.output) {
    case output_kind::bitmap:
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const converted_picture& d = pictures[i];
            // Pictures with frames have their own preview writer, which supplies the whole output
            // file, name included.
            if (d.frames) {
                files.push_back(encode_sprite_preview(plan, d));
                continue;
            }
            files.push_back({plan.pictures[i].out_file + ".bmp",
                             encode_preview(plan, d.tiles, d.tiles_x, d.tiles_y)});
        }
        return {};
    case output_kind::raw:
    case output_kind::deduplicated:
        // The DS's objects are the GBA's.
        if (pictures[0].frames) return add_sprite_files(plan, pictures[0], files, layouts);
        return plan.target == console::gba ? add_background_files(plan, pictures, files, layouts)
                                           : add_console_files(plan, pictures, files, layouts);
    }
    // Reached only by a value that no case names; nothing is written and no failure is reported.
    return {};
}

} // namespace vardel
