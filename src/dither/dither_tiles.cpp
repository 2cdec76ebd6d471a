// The error-diffusion walk over the whole picture.
#include "dither/slot_search.h"

namespace vardel {
namespace {

// An accumulator holds sixteen times the error still to apply, as a two's complement byte:
// additions wrap modulo 256, so the order in which the shares arrive makes no difference.
std::uint8_t wrap(std::int32_t value) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value));
}

// The correction that an accumulator holds: its signed value divided by 16, rounded down.
std::int32_t correction(std::uint8_t acc) { return static_cast<std::int8_t>(acc) >> 4; }

// One search per palette that any tile uses, made for the number of pixels it will serve.
std::vector<slot_search> prepare_searches(std::span<const palette> palette_set,
                                          std::span<const std::uint8_t> tile_groups, int pal_size) {
    std::vector<std::size_t> pixels(palette_set.size(), 0);
    for (const std::uint8_t g : tile_groups)
        if (g < pixels.size()) pixels[g] += pixels_per_tile;
    std::vector<slot_search> searches(palette_set.size());
    for (std::size_t g = 0; g < palette_set.size(); ++g)
        if (pixels[g] != 0) searches[g] = prepare_slot_search(palette_set[g], pal_size, pixels[g]);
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
// right neighbour is done. Shares that would leave the picture are never added.
template <class Find>
void dither_eight(const color6* levels, std::uint8_t* slots, const palette& pal, std::uint8_t* acc,
                  bool at_left_edge, row_errors& errors, std::int8_t* passed_on, Find find) {
    // Kept in locals: the stores to the accumulators could otherwise alias them.
    std::int32_t left[3] = {errors.left[0], errors.left[1], errors.left[2]};
    std::int32_t before_left[3] = {errors.before_left[0], errors.before_left[1],
                                   errors.before_left[2]};
    for (std::size_t k = 0; k < tile_size; ++k, acc += 3) {
        const adjusted_color a{levels[k].blue + correction(wrap(acc[0] + 7 * left[0])),
                               levels[k].green + correction(wrap(acc[1] + 7 * left[1])),
                               levels[k].red + correction(wrap(acc[2] + 7 * left[2]))};
        const int slot = find(a);
        slots[k] = static_cast<std::uint8_t>(slot);
        const color6& p = pal[static_cast<std::size_t>(slot)];
        const std::int32_t error[3] = {a.blue - p.blue, a.green - p.green, a.red - p.red};
        if (passed_on != nullptr)
            for (int c = 0; c < 3; ++c) passed_on[3 * k + c] = static_cast<std::int8_t>(error[c]);
        if (k > 0 || !at_left_edge) // the pixel below left now has every share from this row
            for (int c = 0; c < 3; ++c)
                acc[c - 3] = wrap(before_left[c] + 5 * left[c] + 3 * error[c]);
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
void dither_tile_row(const color6* levels, std::uint8_t* slots, const palette& pal,
                     std::uint8_t* acc, bool at_left_edge, row_errors& errors,
                     std::int8_t* passed_on, slot_search& search) {
    slot_search_detail::with_search_for(search, [&](auto find) {
        dither_eight(levels, slots, pal, acc, at_left_edge, errors, passed_on, find);
    });
}

// The walk; with `passed_on` it also keeps the error of every pixel.
std::vector<tile_indices> walk_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                     std::int32_t tiles_y, std::span<const palette> palette_set,
                                     std::span<const std::uint8_t> tile_groups, int pal_size,
                                     std::vector<tile_errors>* passed_on) {
    if (tiles_x <= 0 || tiles_y <= 0) return {};
    const auto columns = static_cast<std::size_t>(tiles_x);
    const std::size_t width = columns * tile_size;
    const std::size_t height = static_cast<std::size_t>(tiles_y) * tile_size;
    std::vector<slot_search> searches = prepare_searches(palette_set, tile_groups, pal_size);
    std::vector<tile_indices> index_tiles(tile_set.size());
    if (passed_on != nullptr) passed_on->assign(tile_set.size(), tile_errors{});
    std::vector<std::uint8_t> from_above(3 * width, 0); // as dither_eight says
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t tile_row = (y / tile_size) * columns;
        const std::size_t row_offset = (y % tile_size) * tile_size;
        row_errors errors;
        for (std::size_t tx = 0; tx < columns; ++tx) {
            const std::size_t tile = tile_row + tx;
            std::int8_t* errors_out =
                passed_on != nullptr ? (*passed_on)[tile].data() + 3 * row_offset : nullptr;
            dither_tile_row(tile_set[tile].data() + row_offset,
                            index_tiles[tile].data() + row_offset, palette_set[tile_groups[tile]],
                            &from_above[3 * tile_size * tx], tx == 0, errors, errors_out,
                            searches[tile_groups[tile]]);
        }
        for (std::size_t c = 0; c < 3; ++c)
            from_above[3 * (width - 1) + c] = wrap(errors.before_left[c] + 5 * errors.left[c]);
    }
    return index_tiles;
}

} // namespace

std::vector<tile_indices> dither_tiles(std::span<const tile_pixels> tile_set, std::int32_t tiles_x,
                                       std::int32_t tiles_y, std::span<const palette> palette_set,
                                       std::span<const std::uint8_t> tile_groups, int pal_size) {
    return walk_tiles(tile_set, tiles_x, tiles_y, palette_set, tile_groups, pal_size, nullptr);
}

std::vector<tile_indices> dither_tiles_keeping_errors(std::span<const tile_pixels> tile_set,
                                                      std::int32_t tiles_x, std::int32_t tiles_y,
                                                      std::span<const palette> palette_set,
                                                      std::span<const std::uint8_t> tile_groups,
                                                      int pal_size,
                                                      std::vector<tile_errors>& passed_on) {
    return walk_tiles(tile_set, tiles_x, tiles_y, palette_set, tile_groups, pal_size, &passed_on);
}

} // namespace vardel
