// The files of a run: the previews, or the GBA data of every picture in the encodings asked for.
#include "output/output_steps.h"

namespace vardel {

std::string encode_outputs(const output_plan& plan, std::span<const converted_picture> pictures,
                           std::vector<output_file>& files) {
    switch (plan.output) {
    case output_kind::bitmap:
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const converted_picture& d = pictures[i];
            if (d.frames) {
                files.push_back(encode_sprite_preview(plan, d));
                continue;
            }
            files.push_back(
                {plan.pictures[i].out_file + ".bmp",
                 encode_bitmap(d.tiles, d.tiles_x, d.tiles_y, plan.pal_slots, plan.layers)});
        }
        return {};
    case output_kind::raw:
    case output_kind::deduplicated:
        return pictures[0].frames ? add_sprite_files(plan, pictures[0], files)
                                  : add_background_files(plan, pictures, files);
    }
    return {};
}

} // namespace vardel
