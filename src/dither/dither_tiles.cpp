// The error-diffusion walk over the whole picture, in either form.
#include "common/threads.h"
#include "dither/band_progress.h"
#include "dither/diffusion_forms.h"
#include "dither/wide_search.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace vardel {
namespace {

// One search per palette that any tile uses, made for the number of pixels it will serve.
std::vector<slot_search> prepare_searches(std::span<const palette> palette_set,
                                          std::span<const std::uint8_t> tile_groups,
                                          palette_layout layout, dither_form form) {
    std::vector<std::size_t> pixels(palette_set.size(), 0);
    for (const std::uint8_t g : tile_groups)
        if (g < pixels.size()) pixels[g] += pixels_per_tile;
    std::vector<slot_search> searches(palette_set.size());
    for (std::size_t g = 0; g < palette_set.size(); ++g)
        if (pixels[g] != 0)
            searches[g] = prepare_slot_search(palette_set[g], layout, pixels[g], form);
    return searches;
}

// The picture is walked in bands of one tile row, the band's eight pixel rows together, each
// row a tile behind the row above it: every pixel comes after the pixels it takes shares from
// (left, above left, above and above right) and gets what one row after the other gives it,
// while each tile is written by one band alone.

// The errors that a row carries from pixel to pixel.
struct carried_errors {
    std::int32_t left[3] = {0, 0, 0};        // the error of the pixel to the left
    std::int32_t before_left[3] = {0, 0, 0}; // and of the one before it
};

// One pixel row of a band at its current tile. `acc` holds, per pixel and channel, the shares
// that the row above sent (5 from above, 1 from above left, 3 from above right); the share from
// the left (7) is carried in `carried`. Each pixel's accumulators take its shares for the next
// row once its right neighbour is done.
template <class Form> struct row_lane {
    const color6* levels = nullptr; // the tile row's eight pixels
    std::uint8_t* slots = nullptr;
    std::int8_t* passed_on = nullptr; // or none
    typename Form::accumulator* acc = nullptr;
    const color6* pal = nullptr;
    slot_search* search = nullptr;
    unsigned clear = 0; // the transparent pixels of the eight
    bool at_left_edge = false;
    std::int32_t below = -1; // 0 on a frame's last row, which sends nothing below
    carried_errors carried;
};

// Pixel k of the lane's tile row. Shares that would leave the picture are never added. A
// transparent pixel takes slot 0 and an error of 0, so it passes nothing on, and reads nothing of
// what was sent to it.
template <class Form, class Find>
inline void dither_pixel(const row_lane<Form>& l, std::size_t k, carried_errors& e, Find find) {
    typename Form::accumulator* acc = l.acc + 3 * k;
    std::int32_t error[3] = {0, 0, 0};
    if ((l.clear >> k) & 1) {
        l.slots[k] = 0;
    } else {
        const color6 level = l.levels[k];
        const adjusted_color a{Form::adjust(level.blue, acc[0] + 7 * e.left[0]),
                               Form::adjust(level.green, acc[1] + 7 * e.left[1]),
                               Form::adjust(level.red, acc[2] + 7 * e.left[2])};
        const int slot = find(*l.search, a);
        l.slots[k] = static_cast<std::uint8_t>(slot);
        const color6 p = l.pal[slot];
        error[0] = a.blue - Form::shown(p.blue);
        error[1] = a.green - Form::shown(p.green);
        error[2] = a.red - Form::shown(p.red);
    }
    if (l.passed_on != nullptr)
        for (int c = 0; c < 3; ++c) l.passed_on[3 * k + c] = static_cast<std::int8_t>(error[c]);
    if (k > 0 || !l.at_left_edge) // the pixel below left now has every share from this row
        for (int c = 0; c < 3; ++c)
            acc[c - 3] = Form::keep((e.before_left[c] + 5 * e.left[c] + 3 * error[c]) & l.below);
    for (int c = 0; c < 3; ++c) {
        e.before_left[c] = e.left[c];
        e.left[c] = error[c];
    }
}

// The eight pixels of `count` rows' tile rows, the rows' pixels in turn: each row's pixels wait
// on the pixel before, and the rows' do not wait on each other, so the processor works on them at
// once.
template <std::size_t count, class Form, class Find>
inline void dither_rows(row_lane<Form>* lanes, Find find) {
    // Kept in locals: the stores to the accumulators could otherwise alias them.
    carried_errors e[count];
    for (std::size_t i = 0; i < count; ++i) e[i] = lanes[i].carried;
    for (std::size_t k = 0; k < tile_size; ++k)
        for (std::size_t i = 0; i < count; ++i) dither_pixel(lanes[i], k, e[i], find);
    for (std::size_t i = 0; i < count; ++i) lanes[i].carried = e[i];
}

// What every band of a walk shares: its inputs, its outputs and the accumulators from above.
template <class Form> struct walk_state {
    const tiled_picture& picture;
    const group_palettes& groups;
    std::size_t columns = 0, bands = 0;
    std::size_t frame_bands = 0; // bands of a frame, or 0
    std::vector<slot_search> searches;
    std::vector<tile_indices>* index_tiles = nullptr;
    std::vector<tile_errors>* passed_on = nullptr;
    std::vector<typename Form::accumulator> from_above; // as row_lane says

    // A band's row r is at tile column step - r: a band takes this many steps.
    std::size_t steps() const { return columns + tile_size - 1; }
};

// Row r of band `band` at tile column tx, with the accumulators of a row at `from_above`.
template <class Form>
void enter_tile(walk_state<Form>& w, typename Form::accumulator* from_above, row_lane<Form>& l,
                std::size_t band, std::size_t tx, std::size_t r) {
    const std::size_t tile = band * w.columns + tx;
    const std::size_t row_offset = r * tile_size;
    const std::uint8_t group = w.groups.tile_groups[tile];
    l.levels = w.picture.tile_set[tile].data() + row_offset;
    l.slots = (*w.index_tiles)[tile].data() + row_offset;
    if (w.passed_on != nullptr) l.passed_on = (*w.passed_on)[tile].data() + 3 * row_offset;
    l.acc = from_above + 3 * tile_size * tx;
    l.pal = w.groups.palette_set[group].data();
    l.search = &w.searches[group];
    l.clear = static_cast<unsigned>(w.picture.mask_of(tile) >> row_offset) & 0xFFu;
    l.at_left_edge = tx == 0;
    const bool frame_ends = w.frame_bands != 0 && (band + 1) % w.frame_bands == 0;
    l.below = frame_ends && r == tile_size - 1 ? 0 : -1;
    if (tx == 0) l.carried = {};
}

// One step of a band: each of its rows that is within the picture does its tile's eight pixels.
// A row that has done its last tile gives the last column the shares of its last two pixels.
template <class Form, class Find>
void walk_band_step(walk_state<Form>& w, typename Form::accumulator* from_above, std::size_t band,
                    std::size_t step, std::array<row_lane<Form>, tile_size>& lanes, Find find) {
    const std::size_t first = step >= w.columns ? step - w.columns + 1 : 0;
    const std::size_t last = std::min<std::size_t>(step, tile_size - 1);
    for (std::size_t r = first; r <= last; ++r)
        enter_tile(w, from_above, lanes[r], band, step - r, r);
    std::size_t r = first;
    for (; r + 7 <= last; r += 8) dither_rows<8>(&lanes[r], find);
    for (; r + 3 <= last; r += 4) dither_rows<4>(&lanes[r], find);
    for (; r + 1 <= last; r += 2) dither_rows<2>(&lanes[r], find);
    if (r <= last) dither_rows<1>(&lanes[r], find);
    if (step + 1 >= w.columns) {
        row_lane<Form>& done = lanes[step + 1 - w.columns];
        for (int c = 0; c < 3; ++c)
            done.acc[3 * (tile_size - 1) + c] =
                Form::keep((done.carried.before_left[c] + 5 * done.carried.left[c]) & done.below);
    }
}

// What one call of a band walker walks: bands first .. end - 1 one after the other, with the
// accumulators of a row at `from_above` (3 per pixel). With `above`, each step of a band waits
// until the band above has finished the step that did the next tile of its last row, which is
// eight steps behind its first (and at the end the whole band): then every accumulator that row
// 0 reads holds all its shares from above, and no two bands touch the same accumulators at once.
// With `own`, each step says how far the band has got. Both serve calls of one band.
template <class Form> struct band_run {
    std::size_t first = 0, end = 0;
    typename Form::accumulator* from_above = nullptr;
    band_progress* above = nullptr;
    band_progress* own = nullptr;
};

template <class Form, class Find>
void walk_bands(walk_state<Form>& w, const band_run<Form>& run, Find find) {
    std::array<row_lane<Form>, tile_size> lanes{};
    const auto steps = static_cast<std::uint32_t>(w.steps());
    for (std::size_t band = run.first; band < run.end; ++band)
        for (std::uint32_t step = 0; step < steps; ++step) {
            if (run.above != nullptr)
                wait_for_steps(*run.above, std::min<std::uint32_t>(step + 9, steps));
            walk_band_step(w, run.from_above, band, step, lanes, find);
            if (run.own != nullptr) finish_steps(*run.own, step + 1);
        }
}

// Bands walked with the search of one vector width, for palettes of one block or more.
template <class Form> using band_walker = void (*)(walk_state<Form>&, const band_run<Form>&);

template <class Form, std::size_t blocks>
void walk_bands_portable(walk_state<Form>& w, const band_run<Form>& run) {
    walk_bands(w, run, slot_search_detail::walk_search<typename Form::measure, blocks>{});
}

#if defined(VARDEL_WIDE_SEARCH)
// The same with AVX2's search; everything it calls is compiled into it, for AVX2 as well.
template <class Form, std::size_t blocks>
VARDEL_WIDE __attribute__((flatten)) void walk_bands_wide(walk_state<Form>& w,
                                                          const band_run<Form>& run) {
    walk_bands(w, run, slot_search_detail::wide_walk_search<typename Form::measure, blocks>{});
}
#endif

// Every palette of a walk has the layout's candidates: the search is chosen once.
template <class Form>
band_walker<Form> choose_band_walker(palette_layout layout, search_width width) {
    const bool one_block = static_cast<std::size_t>(layout.colors()) <= block_lanes;
#if defined(VARDEL_WIDE_SEARCH)
    if (width == search_width::wide)
        return one_block ? walk_bands_wide<Form, 1> : walk_bands_wide<Form, 0>;
#endif
    (void)width;
    return one_block ? walk_bands_portable<Form, 1> : walk_bands_portable<Form, 0>;
}

// Bands side by side on several threads, each taking the next band not yet taken. The band above
// is always taken by a thread that is walking it, so the walk ends with any number of threads. A
// failure on any thread ends every thread's walk and is thrown on the caller's once all are
// joined; the failed band counts as finished, so that no band waits for it forever.
template <class Form>
void walk_bands_side_by_side(walk_state<Form>& w, std::size_t threads, band_walker<Form> walk) {
    std::vector<band_progress> done(w.bands);
    std::atomic<std::size_t> next_band{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto walk_bands = [&](bool helper) {
        for (std::size_t band;
             !failed && (band = next_band.fetch_add(1, std::memory_order_relaxed)) < w.bands;) {
            const long switches = count_preemptions();
            try {
                walk(w, {band, band + 1, w.from_above.data(), band > 0 ? &done[band - 1] : nullptr,
                         &done[band]});
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
                finish_steps(done[band], static_cast<std::uint32_t>(w.steps()));
            }
            // A helper that the system took the processor from is one thread more than the
            // machine gives: it leaves the bands to the others.
            if (helper && count_preemptions() != switches) return;
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(walk_bands, true);
        } catch (...) { // fewer threads: the others take more bands
        }
        walk_bands(false);
    }
    if (failure) std::rethrow_exception(failure);
}

// Frames (tiled_picture::frame_rows) side by side on several threads: nothing flows from one
// frame into another, so each thread walks whole frames with accumulators of its own, which a
// frame leaves as it found them, all zero. A helper that the system took the processor from
// leaves the frames to the others; a failure ends every thread's walk.
template <class Form>
void walk_frames_side_by_side(walk_state<Form>& w, std::size_t threads, band_walker<Form> walk) {
    const std::size_t frames = (w.bands + w.frame_bands - 1) / w.frame_bands;
    // Small frames are taken a few at a time, so that threads do not wait on the counter.
    const std::size_t frames_per_take = std::max<std::size_t>(1, 64 / w.frame_bands);
    std::atomic<std::size_t> next_frame{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto walk_frames = [&](bool helper) {
        std::vector<typename Form::accumulator> from_above(w.from_above.size(), 0);
        for (std::size_t f;
             !failed &&
             (f = next_frame.fetch_add(frames_per_take, std::memory_order_relaxed)) < frames;) {
            const long switches = count_preemptions();
            try {
                walk(w,
                     {f * w.frame_bands, std::min(w.bands, (f + frames_per_take) * w.frame_bands),
                      from_above.data(), nullptr, nullptr});
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
            }
            if (helper && count_preemptions() != switches) return;
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(walk_frames, true);
        } catch (...) { // fewer threads: the others take more frames
        }
        walk_frames(false);
    }
    if (failure) std::rethrow_exception(failure);
}

// Walks side by side pay from this many pixels on.
constexpr std::size_t pixels_worth_threads = std::size_t{1} << 18;
constexpr std::size_t most_walk_threads = 8;

// At most `most` threads, or with 0 as many as the machine gives when the walk starts.
template <class Form> std::size_t threads_for_walk(const walk_state<Form>& w, std::size_t most) {
    if (w.columns * w.bands * pixels_per_tile < pixels_worth_threads) return 1;
    if (most == 0) most = std::min(count_usable_cores(), most_walk_threads);
    return std::min(most, w.bands);
}

// The walk on at most `most` threads (0: as many as the machine gives); with `passed_on` it also
// keeps the error of every pixel.
template <class Form>
std::vector<tile_indices> walk_tiles(const tiled_picture& picture, const group_palettes& groups,
                                     palette_layout layout, dither_form form,
                                     std::vector<tile_errors>* passed_on, std::size_t most,
                                     search_width width) {
    std::vector<tile_indices> index_tiles(picture.tile_set.size());
    if (passed_on != nullptr) passed_on->assign(picture.tile_set.size(), tile_errors{});
    walk_state<Form> w{picture,
                       groups,
                       static_cast<std::size_t>(picture.tiles_x),
                       static_cast<std::size_t>(picture.tiles_y),
                       static_cast<std::size_t>(std::max(picture.frame_rows, 0)),
                       prepare_searches(groups.palette_set, groups.tile_groups, layout, form),
                       &index_tiles,
                       passed_on,
                       {}};
    w.from_above.assign(3 * tile_size * w.columns, 0);
    const std::size_t threads = threads_for_walk(w, most);
    const band_walker<Form> walk = choose_band_walker<Form>(layout, width);
    if (threads > 1 && w.frame_bands != 0)
        walk_frames_side_by_side(w, threads, walk);
    else if (threads > 1)
        walk_bands_side_by_side(w, threads, walk);
    else
        walk(w, {0, w.bands, w.from_above.data(), nullptr, nullptr});
    return index_tiles;
}

// The widest search the processor has.
search_width widest_search() {
    return can_search_wide() ? search_width::wide : search_width::portable;
}

std::vector<tile_indices> walk_in_form(dither_form form, const tiled_picture& picture,
                                       const group_palettes& groups, palette_layout layout,
                                       std::vector<tile_errors>* passed_on, std::size_t most,
                                       search_width width = widest_search()) {
    if (picture.tiles_x <= 0 || picture.tiles_y <= 0) return {};
    return diffusion_detail::with_form(form, layout.color_bits, [&](auto f) {
        return walk_tiles<decltype(f)>(picture, groups, layout, form, passed_on, most, width);
    });
}

} // namespace

std::vector<tile_indices> dither_tiles(const tiled_picture& picture, const group_palettes& groups,
                                       palette_layout layout) {
    return walk_in_form(dither_form::six_bit, picture, groups, layout, nullptr, 0);
}

std::vector<tile_indices> diffuse_tiles(dither_form form, const tiled_picture& picture,
                                        const group_palettes& groups, palette_layout layout) {
    return walk_in_form(form, picture, groups, layout, nullptr, 0);
}

std::vector<tile_indices> dither_tiles_keeping_errors(const tiled_picture& picture,
                                                      const group_palettes& groups,
                                                      palette_layout layout,
                                                      std::vector<tile_errors>& passed_on,
                                                      dither_form form) {
    return walk_in_form(form, picture, groups, layout, &passed_on, 0);
}

std::vector<tile_indices> dither_tiles_on_threads(const tiled_picture& picture,
                                                  const group_palettes& groups,
                                                  palette_layout layout, std::size_t threads,
                                                  dither_form form) {
    return walk_in_form(form, picture, groups, layout, nullptr, threads);
}

std::vector<tile_indices> dither_tiles_on_threads(const tiled_picture& picture,
                                                  const group_palettes& groups,
                                                  palette_layout layout, std::size_t threads,
                                                  dither_form form, search_width width) {
    return walk_in_form(form, picture, groups, layout, nullptr, threads, width);
}

} // namespace vardel
