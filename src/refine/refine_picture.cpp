// The --refine strategy: which refinements run, in what order and for how many rounds, and which
// result is kept.
#include "refine/refine_steps.h"

#include <functional>
#include <future>
#include <system_error>

namespace vardel {
namespace {

// `picture` must outlive the result.
std::future<dithered_groups> dither_on_a_thread(const tiled_picture& picture, group_palettes groups,
                                                palette_layout layout, dither_method method,
                                                bool keep_errors) {
    try {
        return std::async(std::launch::async, dither_groups, std::cref(picture), groups, layout,
                          method, keep_errors);
    } catch (const std::system_error&) { // no thread to be had: dither when asked
        return std::async(std::launch::deferred, dither_groups, std::cref(picture),
                          std::move(groups), layout, method, keep_errors);
    }
}

} // namespace

// The picture's own groups and palettes are refined on 6-bit errors, that refinement polished
// on 5-bit errors, and the better of the two when dithered polished on the error of the dithered
// picture itself, each dithered by the method the picture is shown with. The unrefined and 6-bit results are dithered on threads of their own while
// the next refinement runs. Whichever shows the picture with the least error is kept, the
// unrefined result on a tie, so a refinement must do strictly better to replace it. Measured on
// photographs, 6-bit rounds gain little beyond 32, and 5-bit ones from a 6-bit result beyond 8.
refined_groups refine_picture(const tiled_picture& picture, group_palettes start,
                              palette_layout layout, dither_method method) {
    std::future<dithered_groups> start_walk =
        dither_on_a_thread(picture, start, layout, method, false);
    group_palettes six_bit =
        refine_group_palettes(picture, start, layout, error_levels::six_bit, 32);
    // Either refinement may be polished, which starts from the errors of its walk.
    std::future<dithered_groups> six_bit_walk =
        dither_on_a_thread(picture, six_bit, layout, method, true);
    dithered_groups refined = dither_groups(
        picture, refine_group_palettes(picture, six_bit, layout, error_levels::five_bit, 8), layout,
        method, true);
    if (dithered_groups six_bit_shown = six_bit_walk.get(); six_bit_shown.error <= refined.error)
        refined = std::move(six_bit_shown);
    refined = polish_dithered_groups(picture, std::move(refined), layout, method, 32);
    dithered_groups best = start_walk.get();
    if (refined.error < best.error) best = std::move(refined);
    return {std::move(best.groups), std::move(best.index_tiles)};
}

} // namespace vardel
