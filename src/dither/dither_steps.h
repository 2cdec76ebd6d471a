// The ditherer's steps that the refinement takes too: palettes made ready for many searches, a
// walk that keeps the error every pixel passed on, one tile dithered on its own with the error
// that came into it, and tiles dithered on their own by the ordered and nearest-slot methods.
#pragma once

#include "dither/dither.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vardel {

// Sixteen candidate slots side by side, for searching them all at once.
inline constexpr std::size_t block_lanes = 16;
struct alignas(32) slot_block {
    std::array<std::int16_t, block_lanes> blue{}, green{}, red{};
    std::array<std::uint16_t, block_lanes> unused{}; // all ones past the last candidate
};

// The vectors a palette search works on: SSE2's (or none), which every processor of the
// program's kind has, or AVX2's, twice as wide, where the processor has them. Both find the same
// slots.
enum class search_width { portable, wide };
bool can_search_wide();

// One palette made ready for many searches in one form: with its 6-bit levels and the 6-bit
// distance, or with its 5-bit levels (the console's `color_bits`) and the plain one. The
// candidates are the slots from layout.first_color on. A large palette keeps the slot it found for
// each adjusted color: 79^3 bytes (32^3 in the 5-bit form), worth it only for many searches.
struct slot_search {
    dither_form form = dither_form::six_bit;
    int color_bits = gba_color_bits;
    int first_slot = 0;
    int candidates = 0;
    std::vector<slot_block> blocks;
    std::unique_ptr<std::uint8_t[]> found; // by adjusted color; valid where `known` says so
    std::vector<std::uint64_t> known;      // one bit per adjusted color
};

// `searches` is about how many pixels the palette will serve.
slot_search prepare_slot_search(std::span<const color6> pal, palette_layout layout,
                                std::size_t searches, dither_form form = dither_form::six_bit);

// The error that each pixel passed on in a walk: its adjusted level minus the level shown, per
// channel (blue, green, red) in tile_pixels order, within -71..70 (-31..31 in the 5-bit form).
using tile_errors = std::array<std::int8_t, 3 * pixels_per_tile>;

// The diffusion in `form`, keeping the error that every pixel passed on.
std::vector<tile_indices> dither_tiles_keeping_errors(const tiled_picture& picture,
                                                      const group_palettes& groups,
                                                      palette_layout layout,
                                                      std::vector<tile_errors>& passed_on,
                                                      dither_form form = dither_form::six_bit);

// The error diffusion in `form`: dither_tiles in the 6-bit one.
std::vector<tile_indices> diffuse_tiles(dither_form form, const tiled_picture& picture,
                                        const group_palettes& groups, palette_layout layout);

// The diffusion in `form` on at most `threads` threads, whatever the machine can give; it takes
// fewer only where side by side rows do not pay. The same slots with any number, and with either
// search width (by default the widest the processor has).
std::vector<tile_indices> dither_tiles_on_threads(const tiled_picture& picture,
                                                  const group_palettes& groups,
                                                  palette_layout layout, std::size_t threads,
                                                  dither_form form = dither_form::six_bit);
std::vector<tile_indices> dither_tiles_on_threads(const tiled_picture& picture,
                                                  const group_palettes& groups,
                                                  palette_layout layout, std::size_t threads,
                                                  dither_form form, search_width width);

// Sixteen times the error that flows into the pixels of a tile from the pixels of other tiles,
// per channel (blue, green, red): what a tile dithered on its own still receives. Only pixels
// on the tile's top row, left column and right column receive any: entries 0..7 hold the top
// row, 8..14 the left column and 15..21 the right column below it. At most 16 * 71 in size.
// The same in either form; the 5-bit form applies a quarter of it.
inline constexpr int inflow_pixels = 22;
using tile_inflow = std::array<std::int16_t, 3 * inflow_pixels>;

// The entry of the pixel at `offset` in a tile_inflow, or -1 if no share comes to it.
constexpr int inflow_entry(int offset) {
    const int x = offset % tile_size, y = offset / tile_size;
    if (y == 0) return x;
    if (x == 0) return 7 + y;
    if (x == tile_size - 1) return 14 + y;
    return -1;
}

// The inflow of tiles first_tile .. first_tile + inflow.size() - 1 from the errors of a walk;
// with frame_rows, nothing flows into a frame's first row from the frame above (tiled_picture).
void collect_tile_inflow(std::int32_t tiles_x, std::int32_t tiles_y,
                         std::span<const tile_errors> passed_on, std::size_t first_tile,
                         std::span<tile_inflow> inflow, std::int32_t frame_rows = 0);

// Dithers one tile on its own with `pal` (searched by `search`), starting from `inflow` and
// dropping the shares it would send to other tiles; its transparent pixels (`mask`) take slot 0
// as in the walk. With the inflow that a walk recorded and the palette it used, gives the slots
// that walk chose for the tile.
tile_indices dither_tile_alone(const tile_pixels& tile, tile_mask mask, const tile_inflow& inflow,
                               const palette& pal, slot_search& search);

// Each pixel by its nearest slot, as the diffusion of that form finds it when no error has come
// in; a transparent pixel (`mask`) slot 0. A tile's form is its search's.
std::vector<tile_indices> dither_nearest(const tiled_picture& picture, const group_palettes& groups,
                                         palette_layout layout, dither_form form);
tile_indices dither_tile_nearest(const tile_pixels& tile, tile_mask mask, slot_search& search);

// Ordered dithering, tile by tile: each pixel's color is split into a mix of 16 slots, and a
// threshold pattern that repeats with every tile picks one of them by the pixel's place; a
// transparent pixel takes slot 0.
std::vector<tile_indices> dither_ordered(const tiled_picture& picture, const group_palettes& groups,
                                         palette_layout layout);
tile_indices dither_tile_ordered(const tile_pixels& tile, tile_mask mask, const palette& pal,
                                 slot_search& search);

// One tile on its own as `method` dithers it, in the form of `search`; only the diffusion
// receives `inflow`.
tile_indices dither_tile_by(dither_method method, const tile_pixels& tile, tile_mask mask,
                            const tile_inflow& inflow, const palette& pal, slot_search& search);

} // namespace vardel
