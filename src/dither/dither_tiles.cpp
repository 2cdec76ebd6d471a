// The error-diffusion walk over the whole picture, in either form.
#include "dither/diffusion_forms.h"
#include "dither/row_progress.h"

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

// The errors of the last two pixels of the row, which still owe shares to the row below.
struct row_errors {
    std::int32_t left[3] = {0, 0, 0};        // the pixel to the left
    std::int32_t before_left[3] = {0, 0, 0}; // the one before it
};

// The eight pixels of one tile row. `acc` holds, per pixel and channel, the shares that the row
// above sent (5 from above, 1 from above left, 3 from above right); the share from the left (7)
// is carried in `errors`. Each pixel's accumulators take its shares for the next row once its
// right neighbour is done. Shares that would leave the picture are never added. A transparent
// pixel (its bit in `clear`) takes slot 0 and an error of 0, so it passes nothing on, and reads
// nothing of what was sent to it.
template <class Form, class Find>
void dither_eight(const color6* levels, std::uint8_t* slots, const palette& pal,
                  typename Form::accumulator* acc, unsigned clear, bool at_left_edge,
                  row_errors& errors, std::int8_t* passed_on, Find find) {
    // Kept in locals: the stores to the accumulators could otherwise alias them.
    std::int32_t left[3] = {errors.left[0], errors.left[1], errors.left[2]};
    std::int32_t before_left[3] = {errors.before_left[0], errors.before_left[1],
                                   errors.before_left[2]};
    for (std::size_t k = 0; k < tile_size; ++k, acc += 3) {
        std::int32_t error[3] = {0, 0, 0};
        if ((clear >> k) & 1) {
            slots[k] = 0;
        } else {
            const adjusted_color a{Form::adjust(levels[k].blue, acc[0] + 7 * left[0]),
                                   Form::adjust(levels[k].green, acc[1] + 7 * left[1]),
                                   Form::adjust(levels[k].red, acc[2] + 7 * left[2])};
            const int slot = find(a);
            slots[k] = static_cast<std::uint8_t>(slot);
            const color6& p = pal[static_cast<std::size_t>(slot)];
            error[0] = a.blue - Form::shown(p.blue);
            error[1] = a.green - Form::shown(p.green);
            error[2] = a.red - Form::shown(p.red);
        }
        if (passed_on != nullptr)
            for (int c = 0; c < 3; ++c) passed_on[3 * k + c] = static_cast<std::int8_t>(error[c]);
        if (k > 0 || !at_left_edge) // the pixel below left now has every share from this row
            for (int c = 0; c < 3; ++c)
                acc[c - 3] = Form::keep(before_left[c] + 5 * left[c] + 3 * error[c]);
        for (int c = 0; c < 3; ++c) {
            before_left[c] = left[c];
            left[c] = error[c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        errors.left[c] = left[c];
        errors.before_left[c] = before_left[c];
    }
}

// The eight pixels with the search that suits their palette, chosen once for all eight.
template <class Form>
void dither_tile_row(const color6* levels, std::uint8_t* slots, const palette& pal,
                     typename Form::accumulator* acc, unsigned clear, bool at_left_edge,
                     row_errors& errors, std::int8_t* passed_on, slot_search& search) {
    slot_search_detail::with_search_measured<typename Form::measure>(search, [&](auto find) {
        dither_eight<Form>(levels, slots, pal, acc, clear, at_left_edge, errors, passed_on, find);
    });
}

// What every row of a walk shares: its inputs, its outputs and the accumulators from above.
template <class Form> struct walk_state {
    const tiled_picture& picture;
    const group_palettes& groups;
    std::size_t columns = 0, width = 0, height = 0;
    std::vector<slot_search> searches;
    std::vector<tile_indices>* index_tiles = nullptr;
    std::vector<tile_errors>* passed_on = nullptr;
    std::vector<typename Form::accumulator> from_above; // as dither_eight says
};

// One pixel row; `before_tile(tx)` is called before each tile's eight pixels, `after_tile(tx)`
// after them, and `after_tile(columns)` once the row is complete.
template <class Form, class Before, class After>
void walk_row(walk_state<Form>& w, std::size_t y, Before before_tile, After after_tile) {
    const std::size_t tile_row = (y / tile_size) * w.columns;
    const std::size_t row_offset = (y % tile_size) * tile_size;
    row_errors errors;
    for (std::size_t tx = 0; tx < w.columns; ++tx) {
        before_tile(tx);
        const std::size_t tile = tile_row + tx;
        std::int8_t* errors_out =
            w.passed_on != nullptr ? (*w.passed_on)[tile].data() + 3 * row_offset : nullptr;
        const unsigned clear = static_cast<unsigned>(w.picture.mask_of(tile) >> row_offset) & 0xFFu;
        const std::uint8_t group = w.groups.tile_groups[tile];
        dither_tile_row<Form>(w.picture.tile_set[tile].data() + row_offset,
                              (*w.index_tiles)[tile].data() + row_offset,
                              w.groups.palette_set[group], &w.from_above[3 * tile_size * tx], clear,
                              tx == 0, errors, errors_out, w.searches[group]);
        after_tile(tx);
    }
    for (std::size_t c = 0; c < 3; ++c)
        w.from_above[3 * (w.width - 1) + c] =
            Form::keep(errors.before_left[c] + 5 * errors.left[c]);
    after_tile(w.columns);
}

// Rows side by side on several threads, each taking the next row not yet taken: a row takes a
// tile once the row above has finished the tile after it (and at the end the whole row), so
// every accumulator it reads holds all its shares from above and no two rows touch the same
// accumulators at once. The pixels get what one row after the other gives them. The row above
// is always taken by a thread that is walking it, so the walk ends with any number of threads.
// A failure on any thread ends every thread's walk and is thrown on the caller's once all are
// joined; the failed row counts as finished, so that no row waits for it forever.
template <class Form> void walk_rows_side_by_side(walk_state<Form>& w, std::size_t threads) {
    std::vector<row_progress> done(w.height);
    const auto whole_row = static_cast<std::uint32_t>(w.columns + 1);
    std::atomic<std::size_t> next_row{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    auto walk_rows = [&](bool helper) {
        for (std::size_t y;
             !failed && (y = next_row.fetch_add(1, std::memory_order_relaxed)) < w.height;) {
            const long switches = count_preemptions();
            try {
                walk_row(
                    w, y,
                    [&](std::size_t tx) {
                        if (y > 0)
                            wait_for_tiles(done[y - 1],
                                           std::min(static_cast<std::uint32_t>(tx + 2), whole_row));
                    },
                    [&](std::size_t tx) {
                        finish_tiles(done[y], static_cast<std::uint32_t>(tx + 1));
                    });
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
                finish_tiles(done[y], whole_row);
            }
            // A helper that the system took the processor from is one thread more than the
            // machine gives: it leaves the rows to the others.
            if (helper && count_preemptions() != switches) return;
        }
    };
    {
        std::vector<std::jthread> workers;
        try {
            for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(walk_rows, true);
        } catch (...) { // fewer threads: the others take more rows
        }
        walk_rows(false);
    }
    if (failure) std::rethrow_exception(failure);
}

// Walks side by side pay from this many pixels on, where no palette keeps the slots it finds
// (a kept slot is written by the row that finds it).
constexpr std::size_t pixels_worth_threads = std::size_t{1} << 18;
constexpr std::size_t most_walk_threads = 8;

// At most `most` threads, or with 0 as many as the machine gives when the walk starts.
template <class Form> std::size_t threads_for_walk(const walk_state<Form>& w, std::size_t most) {
    for (const slot_search& s : w.searches)
        if (s.found) return 1;
    if (w.width * w.height < pixels_worth_threads) return 1;
    if (most == 0) most = std::min(count_usable_cores(), most_walk_threads);
    return std::min(most, w.height);
}

// The walk on at most `most` threads (0: as many as the machine gives); with `passed_on` it also
// keeps the error of every pixel.
template <class Form>
std::vector<tile_indices> walk_tiles(const tiled_picture& picture, const group_palettes& groups,
                                     palette_layout layout, dither_form form,
                                     std::vector<tile_errors>* passed_on, std::size_t most) {
    std::vector<tile_indices> index_tiles(picture.tile_set.size());
    if (passed_on != nullptr) passed_on->assign(picture.tile_set.size(), tile_errors{});
    walk_state<Form> w{picture,
                       groups,
                       static_cast<std::size_t>(picture.tiles_x),
                       0,
                       0,
                       prepare_searches(groups.palette_set, groups.tile_groups, layout, form),
                       &index_tiles,
                       passed_on,
                       {}};
    w.width = w.columns * tile_size;
    w.height = static_cast<std::size_t>(picture.tiles_y) * tile_size;
    w.from_above.assign(3 * w.width, 0);
    const std::size_t threads = threads_for_walk(w, most);
    if (threads > 1) {
        walk_rows_side_by_side(w, threads);
    } else {
        for (std::size_t y = 0; y < w.height; ++y)
            walk_row(
                w, y, [](std::size_t) {}, [](std::size_t) {});
    }
    return index_tiles;
}

std::vector<tile_indices> walk_in_form(dither_form form, const tiled_picture& picture,
                                       const group_palettes& groups, palette_layout layout,
                                       std::vector<tile_errors>* passed_on, std::size_t most) {
    if (picture.tiles_x <= 0 || picture.tiles_y <= 0) return {};
    return diffusion_detail::with_form(form, layout.color_bits, [&](auto f) {
        return walk_tiles<decltype(f)>(picture, groups, layout, form, passed_on, most);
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

} // namespace vardel
