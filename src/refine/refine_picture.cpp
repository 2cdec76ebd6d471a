// The --refine strategy: which refinements run, in what order and for how many rounds, and which
// result is kept.
#include "refine/refine_steps.h"

#include <algorithm>
#include <functional>
#include <future>
#include <system_error>

namespace vardel {
namespace {

// Rounds of the 6-bit refinement: 32, and fewer from about 1500x1500 pixels on (24 at
// 2048x2048), where a round costs more than its gain: on photo2048, 24 rounds show it 0.02 dB
// less close than 32 in three quarters of the time.
constexpr std::size_t most_six_bit_tile_rounds = 24 * 65536;

int six_bit_rounds(std::size_t tiles) {
    return static_cast<int>(std::clamp<std::size_t>(
        most_six_bit_tile_rounds / std::max<std::size_t>(tiles, 1), 24, 32));
}

// The unrefined result as the designed method shows it, and its similarity to the picture.
struct shown_start {
    dithered_groups walk;
    double similarity = 0;
};

shown_start show_start(const tiled_picture& picture, group_palettes start, palette_layout layout,
                       dither_method method) {
    dithered_groups walk = dither_groups(picture, std::move(start), layout, method);
    const double similarity = measure_similarity(picture, walk.groups, walk.index_tiles);
    return {std::move(walk), similarity};
}

// `picture` must outlive the result.
std::future<shown_start> show_start_on_a_thread(const tiled_picture& picture,
                                                group_palettes start, palette_layout layout,
                                                dither_method method) {
    try {
        return std::async(std::launch::async, show_start, std::cref(picture), start, layout,
                          method);
    } catch (const std::system_error&) { // no thread to be had: show it when asked
        return std::async(std::launch::deferred, show_start, std::cref(picture), std::move(start),
                          layout, method);
    }
}

} // namespace

// The picture's own groups and palettes are refined on 6-bit errors, that refinement refined
// further on 5-bit errors, and the result, shown as --refine shows pictures, polished on the
// error of the dithered picture itself. Meanwhile the unrefined result is shown as designed on a
// thread of its own. The refined result is kept only if it shows the picture with less error and
// at least the similarity of the unrefined one, so that --refine never lowers either. Measured
// on photographs, 6-bit rounds gain little beyond 32, and 5-bit ones from a 6-bit result beyond
// 8.
refined_groups refine_picture(const tiled_picture& picture, group_palettes start,
                              palette_layout layout, dither_method method) {
    std::future<shown_start> unrefined = show_start_on_a_thread(picture, start, layout, method);
    const dithering shown = dithering_for_refine(method);
    const group_palettes six_bit = refine_group_palettes(
        picture, start, layout, error_levels::six_bit, six_bit_rounds(picture.tile_set.size()));
    dithered_groups refined = dither_groups(
        picture, refine_group_palettes(picture, six_bit, layout, error_levels::five_bit, 8),
        layout, shown, true);
    refined = polish_dithered_groups(picture, std::move(refined), layout, shown, 32);
    shown_start best = unrefined.get();
    if (refined.error < best.walk.error &&
        measure_similarity(picture, refined.groups, refined.index_tiles) >= best.similarity)
        return {std::move(refined.groups), std::move(refined.index_tiles)};
    return {std::move(best.walk.groups), std::move(best.walk.index_tiles)};
}

} // namespace vardel
