// The structural similarity of what the GBA shows to the picture, which --refine must not lower.
#include "refine/refine_steps.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vardel {
namespace {

// Windows of 7x7 pixels, as scikit-image's structural_similarity takes them by default.
constexpr std::size_t window = 7;
constexpr std::int64_t samples = window * window;
// Its constants (0.01 * 255)^2 and (0.03 * 255)^2 for 8-bit levels, scaled so that with sums of
// 5-bit levels (an 8-bit level is 8 times one, 16 or 32 times a console's of 4 or 3 bits) both
// factors of a window's similarity are quotients of integers: the first factor is taken times
// 10000 * 49^2, the second times 10000 * 49 * 48.
constexpr std::int64_t level_product_scale(std::int64_t step) { return 10000 * 2 * step * step; }
constexpr std::int64_t level_square_scale(std::int64_t step) { return 10000 * step * step; }
constexpr std::int64_t mean_constant = 65025 * samples * samples;
constexpr std::int64_t spread_constant = 585225 * samples * (samples - 1);
// Rows of windows per part of the work, and windows of a row measured at a time.
constexpr std::size_t rows_per_part = 128;
constexpr std::size_t windows_per_run = 256;

struct window_sums_64 {
    std::int64_t x, y, xx, yy, xy;
};

// The similarity of every window of one row from its sums over the pixels of one channel
// (picture levels x, shown levels y): (2 mx my + c1)(2 sxy + c2) / ((mx^2 + my^2 + c1)(sx^2 +
// sy^2 + c2)) with sample (co)variances. Every factor is an integer below 2^53, exact in a
// double however it is formed; the rest is one product each way and a quotient. Written to
// `out` rather than summed, so that the windows are worked on side by side.
void window_similarities(std::span<const std::int32_t> x, std::span<const std::int32_t> y,
                         std::span<const std::int32_t> xx, std::span<const std::int32_t> yy,
                         std::span<const std::int32_t> xy, std::int64_t step,
                         std::span<double> out) {
    // The scales as doubles once, exact: they are integers far below 2^53.
    const double product_scale = static_cast<double>(level_product_scale(step));
    const double square_scale = static_cast<double>(level_square_scale(step));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double sx = x[i], sy = y[i];
        const double means = product_scale * sx * sy + mean_constant;
        const double mean_squares = square_scale * (sx * sx + sy * sy) + mean_constant;
        const double covariance =
            product_scale * (samples * static_cast<double>(xy[i]) - sx * sy) + spread_constant;
        const double variances = square_scale * ((samples * static_cast<double>(xx[i]) - sx * sx) +
                                                 (samples * static_cast<double>(yy[i]) - sy * sy)) +
                                 spread_constant;
        out[i] = (means * covariance) / (mean_squares * variances);
    }
}

struct shown_picture {
    std::span<const tile_pixels> tile_set;
    std::span<const tile_mask> tile_masks;
    const group_palettes& groups;
    std::span<const tile_indices> index_tiles;
    std::size_t columns = 0, width = 0, height = 0;
    int shift = 1; // the bits below the console's levels
    // Frames stacked one above the other, each frame_rows tile rows high, are measured with a
    // row of transparent tiles between them, as a stack of pieces holds them: every frame then
    // counts the same, however the frames are held. 0: no frames.
    std::size_t frame_rows = 0;

    // The tile row that holds pixel row y of the picture as measured, or none between frames.
    std::optional<std::size_t> tile_row(std::size_t y) const {
        const std::size_t row = y / tile_size;
        if (frame_rows == 0) return row;
        if (row % (frame_rows + 1) == frame_rows) return std::nullopt;
        return row / (frame_rows + 1) * frame_rows + row % (frame_rows + 1);
    }
};

// The 5-bit levels of pixel rows first..first + rows - 1 of the picture and of what is shown,
// channel by channel, row by row, and the 8-bit step of one level.
struct level_rows {
    std::size_t width = 0, rows = 0;
    std::vector<std::uint8_t> picture, shown; // [(channel * rows + row) * width + x]
    std::int64_t step = 8;
};

level_rows read_rows(const shown_picture& p, std::size_t first, std::size_t rows) {
    level_rows r{p.width, rows, std::vector<std::uint8_t>(3 * rows * p.width),
                 std::vector<std::uint8_t>(3 * rows * p.width), std::int64_t{4} << p.shift};
    const int bits = 6 - p.shift;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t y = first + row;
        std::uint8_t* picture[3];
        std::uint8_t* shown[3];
        for (std::size_t c = 0; c < 3; ++c) {
            picture[c] = &r.picture[(c * rows + row) * p.width];
            shown[c] = &r.shown[(c * rows + row) * p.width];
        }
        const std::optional<std::size_t> tile_row = p.tile_row(y);
        if (!tile_row) { // transparent black, shown as it is
            for (std::size_t c = 0; c < 3; ++c) {
                std::fill_n(picture[c], p.width, 0);
                std::fill_n(shown[c], p.width, 0);
            }
            continue;
        }
        for (std::size_t tx = 0; tx < p.columns; ++tx) {
            const std::size_t tile = *tile_row * p.columns + tx;
            const color6* levels = &p.tile_set[tile][(y % tile_size) * tile_size];
            const std::uint8_t* slots = &p.index_tiles[tile][(y % tile_size) * tile_size];
            const palette& pal = p.groups.palette_set[p.groups.tile_groups[tile]];
            const unsigned clear =
                p.tile_masks.empty()
                    ? 0u
                    : static_cast<unsigned>(p.tile_masks[tile] >> ((y % tile_size) * tile_size));
            for (std::size_t k = 0; k < tile_size; ++k) {
                const std::size_t x = tx * tile_size + k;
                // A transparent pixel counts as shown as it is.
                const color6 a = levels[k], b = ((clear >> k) & 1) != 0 ? a : pal[slots[k]];
                picture[0][x] = console_level(a.blue, bits);
                picture[1][x] = console_level(a.green, bits);
                picture[2][x] = console_level(a.red, bits);
                shown[0][x] = console_level(b.blue, bits);
                shown[1][x] = console_level(b.green, bits);
                shown[2][x] = console_level(b.red, bits);
            }
        }
    }
    return r;
}

// Per column the sums over `window` rows, and then per window the sums over `window` columns:
// five quantities each, x, y, xx, yy and xy, one after the other.
struct window_rows {
    std::size_t width = 0;
    std::vector<std::int32_t> columns, windows;
    std::span<std::int32_t> column(std::size_t q) { return {&columns[q * width], width}; }
};

// Adds row `in` of channel c to the column sums and takes row `out` away; out < 0 takes none
// away.
void move_rows(const level_rows& r, std::size_t c, std::size_t in, std::ptrdiff_t out,
               window_rows& w) {
    const std::uint8_t* a = &r.picture[(c * r.rows + in) * r.width];
    const std::uint8_t* b = &r.shown[(c * r.rows + in) * r.width];
    // Taking row `in` away with a weight of 0 takes none.
    const std::size_t gone = out < 0 ? in : static_cast<std::size_t>(out);
    const std::uint8_t* old_a = &r.picture[(c * r.rows + gone) * r.width];
    const std::uint8_t* old_b = &r.shown[(c * r.rows + gone) * r.width];
    const std::int32_t keep = out < 0 ? 0 : 1;
    // One sum at a time, each loop simple enough to run on vectors.
    auto move = [&](std::size_t q, auto term) {
        std::int32_t* sums = w.column(q).data();
        for (std::size_t x = 0; x < r.width; ++x)
            sums[x] += term(a[x], b[x]) - keep * term(old_a[x], old_b[x]);
    };
    move(0, [](std::int32_t p, std::int32_t) { return p; });
    move(1, [](std::int32_t, std::int32_t q) { return q; });
    move(2, [](std::int32_t p, std::int32_t) { return p * p; });
    move(3, [](std::int32_t, std::int32_t q) { return q * q; });
    move(4, [](std::int32_t p, std::int32_t q) { return p * q; });
}

// The sums of every window of one row: each the sum of `window` column sums, added directly
// rather than as differences of a running sum, so that the windows are summed side by side.
void sum_windows(std::span<const std::int32_t> column, std::span<std::int32_t> out) {
    for (std::size_t x = 0; x < out.size(); ++x) {
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < window; ++k) sum += column[x + k];
        out[x] = sum;
    }
}

// Adds similarity x to sums[x % 4], the four sums kept apart in registers: through the array,
// each addition would wait for the store of the one before.
void add_in_fours(std::span<const double> similarities, std::array<double, 4>& sums) {
    double s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
    std::size_t x = 0;
    for (; x + 4 <= similarities.size(); x += 4) {
        s0 += similarities[x];
        s1 += similarities[x + 1];
        s2 += similarities[x + 2];
        s3 += similarities[x + 3];
    }
    if (x < similarities.size()) s0 += similarities[x];
    if (x + 1 < similarities.size()) s1 += similarities[x + 1];
    if (x + 2 < similarities.size()) s2 += similarities[x + 2];
    sums = {s0, s1, s2, s3};
}

// The sum of the similarities of the windows of channel c whose top rows are the first
// r.rows - window + 1 rows of `r`: the sums of each column are carried down the rows, and
// those of each window added from them along the row.
double sum_similarity(const level_rows& r, std::size_t c) {
    const std::size_t windows = r.width - window + 1;
    window_rows w{r.width, std::vector<std::int32_t>(5 * r.width),
                  std::vector<std::int32_t>(5 * windows_per_run)};
    for (std::size_t row = 0; row + 1 < window; ++row) move_rows(r, c, row, -1, w);
    // Four sums side by side, each window to the sum of its column modulo 4: a single sum would
    // wait for every addition before the next.
    std::array<double, 4> sums{};
    std::array<double, windows_per_run> similarities;
    for (std::size_t top = 0; top + window <= r.rows; ++top) {
        move_rows(r, c, top + window - 1, static_cast<std::ptrdiff_t>(top) - 1, w);
        // A run of windows at a time, so that its sums stay in the nearest cache.
        for (std::size_t first = 0; first < windows; first += windows_per_run) {
            const std::size_t n = std::min(windows_per_run, windows - first);
            auto quantity = [&](std::size_t q) {
                return std::span<std::int32_t>(&w.windows[q * windows_per_run], n);
            };
            for (std::size_t q = 0; q < 5; ++q)
                sum_windows(w.column(q).subspan(first, n + window - 1), quantity(q));
            window_similarities(quantity(0), quantity(1), quantity(2), quantity(3), quantity(4),
                                r.step, std::span(similarities).first(n));
            add_in_fours(std::span(similarities).first(n), sums);
        }
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

} // namespace

double measure_similarity(const tiled_picture& picture, const group_palettes& groups,
                          std::span<const tile_indices> index_tiles, int color_bits) {
    const auto& [tile_set, tile_masks, tiles_x, tiles_y, frame_tiles, frame_rows] = picture;
    if (tiles_x <= 0 || tiles_y <= 0) return 1;
    const auto rows_held = static_cast<std::size_t>(tiles_y);
    const auto frame_height = static_cast<std::size_t>(std::max(frame_rows, 0));
    // A row between every two frames.
    const std::size_t rows_measured =
        frame_height == 0 ? rows_held : rows_held + (rows_held - 1) / frame_height;
    const shown_picture p{tile_set,
                          tile_masks,
                          groups,
                          index_tiles,
                          static_cast<std::size_t>(tiles_x),
                          static_cast<std::size_t>(tiles_x) * tile_size,
                          rows_measured * tile_size,
                          6 - color_bits,
                          frame_height};
    if (p.width < window || p.height < window) return 1; // no window fits: nothing to compare
    const std::size_t rows = p.height - window + 1;
    const std::size_t parts = count_parts(rows, rows_per_part);
    // Parts of rows, the three channels of each summed on their own and all added in order.
    std::vector<double> sums(3 * parts, 0);
    // About 60 steps a pixel: threads pay from a quarter of a million pixels on.
    worker_pool pool(threads_for_work(p.width * p.height / 4, refine::work_per_thread));
    pool.run(parts, [&](std::size_t part) {
        const part_range r = range_of_part(rows, parts, part);
        const level_rows levels = read_rows(p, r.begin, r.end - r.begin + window - 1);
        for (std::size_t c = 0; c < 3; ++c) sums[3 * part + c] = sum_similarity(levels, c);
    });
    double total = 0;
    for (const double s : sums) total += s;
    return total / (3.0 * static_cast<double>(rows * (p.width - window + 1)));
}

} // namespace vardel
