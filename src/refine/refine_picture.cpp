// The --refine strategy: which refinements run, in what order and for how many rounds, and which
// result is kept.
#include "refine/refine_steps.h"

#include <algorithm>
#include <functional>
#include <future>
#include <system_error>

namespace vardel::refine {
namespace {

// Rounds of the k-means on 6-bit errors and then on 5-bit ones. Measured on photographs, 6-bit
// rounds gain little beyond 32, and 5-bit ones from a 6-bit result beyond 8.
constexpr int six_bit_rounds = 32;
constexpr int five_bit_rounds = 8;
// Rounds on the whole picture after a sample.
constexpr int rounds_after_sample = 2;

} // namespace

tile_sample sample_tiles(const tiled_picture& picture, const group_palettes& start,
                         std::size_t count) {
    tile_sample s;
    s.groups.palette_set = start.palette_set;
    const std::size_t tiles = picture.tile_set.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t t = i * tiles / count;
        s.tile_set.push_back(picture.tile_set[t]);
        if (!picture.tile_masks.empty()) s.tile_masks.push_back(picture.tile_masks[t]);
        s.groups.tile_groups.push_back(start.tile_groups[t]);
    }
    return s;
}

group_palettes refine_by_kmeans(const tiled_picture& picture, const group_palettes& start,
                                palette_layout layout, std::size_t most_sampled_tiles) {
    if (picture.tile_set.size() <= most_sampled_tiles) {
        const group_palettes six_bit =
            refine_group_palettes(picture, start, layout, error_levels::six_bit, six_bit_rounds);
        return refine_group_palettes(picture, six_bit, layout, error_levels::five_bit,
                                     five_bit_rounds);
    }
    const tile_sample sample = sample_tiles(picture, start, most_sampled_tiles);
    const group_palettes six_bit = refine_group_palettes(sample.view(), sample.groups, layout,
                                                         error_levels::six_bit, six_bit_rounds);
    const group_palettes five_bit = refine_group_palettes(sample.view(), six_bit, layout,
                                                          error_levels::five_bit, five_bit_rounds);
    return refine_group_palettes(picture, {start.tile_groups, five_bit.palette_set}, layout,
                                 error_levels::five_bit, rounds_after_sample);
}

} // namespace vardel::refine

namespace vardel {
namespace {

// Larger pictures are refined on an even sample of this many tiles (a 512x512 picture's), and
// every tile then goes to its best group in rounds of its own. Measured in 16 0, photo1024 and
// photo2048 show 0.2 and 0.4 dB closer so than on samples of twice as many tiles, in a tenth
// less time in all; on those of 2048 or 3072 tiles they show no closer. In 1 256 the sample
// costs nothing.
constexpr std::size_t most_sampled_tiles = 4096;
// Rounds of fitting palettes to a picture shown by nearest colors at most; they settle sooner.
constexpr int most_fit_rounds = 16;
// Sweeps of the polish at most, as its budget allows.
constexpr int most_polish_sweeps = 32;

// The unrefined result as its method shows it in the 6-bit form, and its error and similarity
// as the GBA shows it.
struct shown_start {
    dithered_groups walk;
    std::uint64_t error = 0;
    double similarity = 0;
};

// measure_similarity of what the GBA shows.
double measure_similarity_on_the_gba(const tiled_picture& picture, const dithered_groups& d,
                                     palette_layout layout) {
    if (!shares_backdrop(layout, d.groups.palette_set.size()))
        return measure_similarity(picture, d.groups, d.index_tiles, layout.color_bits);
    return measure_similarity(picture, put_backdrop_in_slot_zero(d.groups), d.index_tiles,
                              layout.color_bits);
}

shown_start show_start(const tiled_picture& picture, group_palettes start, palette_layout layout,
                       dither_method method) {
    dithered_groups walk = dither_groups(picture, std::move(start), layout, method);
    const std::uint64_t error =
        shares_backdrop(layout, walk.groups.palette_set.size())
            ? measure_error_on_the_gba(picture, walk.groups, walk.index_tiles, layout)
            : walk.error;
    const double similarity = measure_similarity_on_the_gba(picture, walk, layout);
    return {std::move(walk), error, similarity};
}

// `picture` must outlive the result.
std::future<shown_start> show_start_on_a_thread(const tiled_picture& picture, group_palettes start,
                                                palette_layout layout, dither_method method) {
#if defined(__EMSCRIPTEN__)
    // The web build has no threads, and its library would wait forever for one it failed to start.
    return std::async(std::launch::deferred, show_start, std::cref(picture), std::move(start),
                      layout, method);
#endif
    try {
        return std::async(std::launch::async, show_start, std::cref(picture), start, layout,
                          method);
    } catch (const std::system_error&) { // no thread to be had: show it when asked
        return std::async(std::launch::deferred, show_start, std::cref(picture), std::move(start),
                          layout, method);
    }
}

// The groups of `start` with palettes of one color less, beside the backdrop in slot 0: the
// color of the first palette's slot 0, which the GBA shows there now.
group_palettes start_beside_backdrop(const tiled_picture& picture, const group_palettes& start,
                                     palette_layout layout) {
    palette_layout beside = layout;
    beside.first_color = 1;
    group_palettes g{start.tile_groups,
                     build_group_palettes(picture.tile_set, start.tile_groups,
                                          static_cast<int>(start.palette_set.size()), beside,
                                          picture.tile_masks)};
    const color6 backdrop = start.palette_set[0][0];
    for (palette& p : g.palette_set) p[0] = backdrop;
    return g;
}

} // namespace

// The picture's own groups and palettes are refined on 6-bit errors, that refinement refined
// further on 5-bit errors (for a picture shown by nearest colors, fitted to them exactly), and
// the result, shown as --refine shows pictures, polished on the error of the dithered picture
// itself. Where the GBA shows the backdrop in every slot 0, the palettes share it from the start:
// each refinement then measures what the GBA shows. Meanwhile the unrefined result is shown in
// the 6-bit form on a thread of its own. The refined result is kept only if it shows the picture
// with less error and at least the similarity of the unrefined one, both as the GBA shows them,
// so that --refine never lowers either.
converted_tiles refine_picture(const tiled_picture& picture, group_palettes start,
                               palette_layout layout, dither_method method) {
    std::future<shown_start> unrefined = show_start_on_a_thread(picture, start, layout, method);
    const dithering shown = dithering_for_refine(method);
    if (shares_backdrop(layout, start.palette_set.size()))
        start = start_beside_backdrop(picture, start, layout);
    group_palettes kmeans;
    if (refine::refines_from_starts(picture, layout, start.palette_set.size())) {
        // Palettes fitted to nearest colors start the dithered picture better too.
        kmeans = refine::refine_from_starts(picture, start, layout, most_sampled_tiles);
    } else {
        kmeans = refine::refine_by_kmeans(picture, start, layout, most_sampled_tiles);
        // Shown by nearest colors, the picture's error is the one that palettes can be fitted to
        // exactly.
        if (method == dither_method::none)
            kmeans = fit_nearest_palettes(picture, kmeans, layout, most_fit_rounds);
    }
    // The walk keeps what every pixel passed on only for a polish to start from. A fitted
    // picture leaves the polish nothing to move.
    const bool polished =
        method != dither_method::none &&
        refine::count_sweeps(picture, kmeans, layout, {shown}, {most_polish_sweeps}) > 0;
    dithered_groups refined = dither_groups(picture, std::move(kmeans), layout, shown, polished);
    if (polished)
        refined = polish_dithered_groups(picture, std::move(refined), layout, {shown},
                                         {most_polish_sweeps});
    shown_start best = unrefined.get();
    // The refined palettes share their slot 0 where the GBA shows it so: their preview is what
    // the GBA shows.
    if (refined.error < best.error &&
        measure_similarity(picture, refined.groups, refined.index_tiles, layout.color_bits) >=
            best.similarity)
        return {std::move(refined.groups), std::move(refined.index_tiles)};
    return {std::move(best.walk.groups), std::move(best.walk.index_tiles)};
}

} // namespace vardel
