// The steps of the refinement, shared by its files.
#pragma once

#include "common/threads.h"
#include "dither/dither_steps.h"
#include "refine/refine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardel {

// The levels that the refinement measures errors on: the 6-bit levels that the ditherer works
// on, or the 5-bit levels that the GBA shows. Neither wins on every picture.
enum class error_levels { six_bit, five_bit };

// Improves `start` for the squared error of every pixel to the nearest color of its tile's
// palette in at most `rounds` rounds, every frame in one group, and returns the best groups and
// palettes found, never worse than `start` by that error. Palette slots keep `layout` (a kept slot
// 0 stays transparent); every palette of `start` must have layout.slots slots and every tile a
// group below their number. The result depends on nothing but the arguments.
group_palettes refine_group_palettes(const tiled_picture& picture, const group_palettes& start,
                                     palette_layout layout, error_levels levels, int rounds);

// What polishing may do to the palette colors: move them a 5-bit step, flip the low bit of
// their 6-bit levels (which the GBA drops: its colors stay the same), or nothing; and whether a
// tile may move to any palette or only to a neighbour's.
enum class color_moves { steps, low_bits, none };
struct polish_moves {
    color_moves colors = color_moves::steps;
    bool tiles_anywhere = false;
};

// What a polish aims at: the picture dithered as `how` says, with the moves it may make.
struct polish_goal {
    dithering how;
    polish_moves moves{};
};

// The sweeps a polish makes at most and at least, whatever its budget of work gives.
struct sweep_range {
    int most = 0;
    int fewest = 0;
};

// Groups and palettes with the tiles dithered through them and the error they show.
struct dithered_groups {
    group_palettes groups;
    std::vector<tile_indices> index_tiles;
    std::uint64_t error = 0;            // measure_dithered_error
    std::vector<tile_errors> passed_on; // kept for polishing, else empty
};

// Dithers the tiles through `groups` as `how` says and measures the result; `keep_errors` keeps
// what every pixel passed on in a walk, which polishing starts from (the other methods pass
// nothing on).
dithered_groups dither_groups(const tiled_picture& picture, group_palettes groups,
                              palette_layout layout, dithering how, bool keep_errors = false);

// Improves `start` for the error of the picture shown by nearest colors at the GBA's 5-bit
// levels, every frame in one group, in at most `rounds` rounds: each fits every palette to the
// colors of its tiles (Lloyd steps, a color moved onto colors served worst, a level stepped up
// or down, each where it lowers that error) and then moves every tile to the palette that shows
// it best. Never worse than `start` by that error; palette colors that move take even levels.
// Palettes of more than 16 slots are left as they are. The result depends on nothing but the
// arguments.
group_palettes fit_nearest_palettes(const tiled_picture& picture, const group_palettes& start,
                                    palette_layout layout, int rounds);

// Improves `start` for the error of the picture dithered as goal.how says, in as many sweeps as a
// budget of work fixed by the picture allows, within `sweeps` (the budget
// gives none to large pictures, where the time goes to the k-means, and none where a sweep of
// ordered dithering would cost too much): each sweep judges every tile dithered on its own with
// the error that came into it in the last walk (none but in the diffusion), moves tiles to a
// neighbour's group (or any group, as goal.moves says) whose palette shows them better so, moves
// palette colors as goal.moves lets them where that shows their tiles better (a step toward the
// pixels it shows, judged on the tiles that show it), and walks the picture again. Palettes of more
// than 16 slots are left as they are. Returns the best walk seen, never worse than `start`.
dithered_groups polish_dithered_groups(const tiled_picture& picture, dithered_groups start,
                                       palette_layout layout, polish_goal goal, sweep_range sweeps);

} // namespace vardel

namespace vardel::refine {

// Below this much work (tiles or colors times palettes) a step of the refinement runs on one
// thread.
inline constexpr std::size_t work_per_thread = std::size_t{1} << 16;

// The distinct colors of the picture, each with a dense number, and the colors of every tile as
// a list of numbers with pixel counts; transparent pixels are left out. With 5-bit levels each
// color stands for its 5-bit step, at the step's even 6-bit level; they are also taken when many
// colors and many palettes would make the nearest-color table too large. On a console of fewer
// color bits its levels take the place of the 5-bit ones, each at its step's level.
struct color_index {
    int step_bits = 6;          // 6: every 6-bit color; fewer: the steps of as many bits
    std::vector<color6> colors; // by number, the color (snap_color to step_bits)
    // Tile t holds the colors ids[starts[t]] .. ids[starts[t + 1] - 1], counts[i] pixels of ids[i].
    // Where frames have several tiles, t numbers the frames, and a frame's color may take several
    // entries.
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> ids;
    std::vector<std::uint8_t> counts;
};

color_index index_colors(const tiled_picture& picture, std::size_t pal_cnt, error_levels levels,
                         int color_bits = gba_color_bits);

// For every indexed color and every palette: the nearest candidate slot and its squared
// distance, at [color * stride + group]; the stride, a multiple of 8, lets the sums over all
// palettes run eight at a time.
struct nearest_table {
    std::size_t pal_cnt = 0;
    std::size_t stride = 0;
    std::vector<std::uint16_t> error;
    std::vector<std::uint8_t> slot;
    std::vector<palette> filled_for; // the palettes it holds the nearest slots of
};

// Fills `table` for the palettes; a table filled before for the same index and layout keeps
// what it holds for a palette that is the same as then.
void fill_nearest_table(const color_index& index, std::span<const palette> palette_set,
                        palette_layout layout, nearest_table& table, worker_pool& pool);

// Every tile moved to the group whose palette shows its pixels with the least error; a tile
// stays where it is on a tie. `second` is the group it would take without its own, for judging
// a group's worth.
struct tile_assignment {
    std::uint64_t total = 0;           // the error of all tiles in their new groups
    std::size_t moved = 0;             // tiles that changed group
    std::vector<std::uint32_t> cost;   // by tile, its error in its group
    std::vector<std::uint32_t> runner; // by tile, its error in `second`
    std::vector<std::uint8_t> second;
};

tile_assignment assign_best_groups(const color_index& index, const nearest_table& table,
                                   std::vector<std::uint8_t>& tile_groups, worker_pool& pool);

// Moves every palette color to the mean of the pixels it is nearest to, on an even level;
// colors that serve no pixel take the group's worst served colors. Returns whether a color
// changed.
bool update_palette_colors(const color_index& index, const nearest_table& table,
                           std::span<const std::uint8_t> tile_groups, palette_layout layout,
                           std::vector<palette>& palette_set, worker_pool& pool);

// Gives up the group whose tiles lose least by moving to their second choice, and starts it
// again with the tile (or frame) served worst and a palette reduced from its opaque pixels.
// Returns false when there is no such move.
bool split_worst_group(const tiled_picture& picture, const tile_assignment& assignment,
                       palette_layout layout, group_palettes& state, std::size_t rank = 0);

// The 5-bit error of the opaque pixels of one tile dithered on its own by `method` with `pal`
// (searched by `search`); in the diffusion it receives `inflow` and drops the shares it sends
// to other tiles. With the palette of the walk that recorded the inflow, it is the tile's error
// in that walk.
std::uint32_t measure_tile_alone(const tile_pixels& tile, tile_mask mask, const tile_inflow& inflow,
                                 const palette& pal, slot_search& search, dither_method method);

// refine_group_palettes with the threads of `pool`; the result does not depend on their number.
group_palettes refine_with_pool(const tiled_picture& picture, const group_palettes& start,
                                palette_layout layout, error_levels levels, int rounds,
                                worker_pool& pool);

// Every tile of a sample taken evenly, its transparent pixels and its group.
struct tile_sample {
    std::vector<tile_pixels> tile_set;
    std::vector<tile_mask> tile_masks;
    group_palettes groups;

    tiled_picture view() const {
        return {tile_set, tile_masks, static_cast<std::int32_t>(tile_set.size()), 1};
    }
};

// `count` tiles of the picture taken evenly, with their groups in `start` and its palettes.
tile_sample sample_tiles(const tiled_picture& picture, const group_palettes& start,
                         std::size_t count);

// The k-means on 6-bit errors and then on 5-bit ones, refine_group_palettes from `start`. A
// picture of more than `most_sampled_tiles` tiles is refined on that many taken evenly, and
// every tile then goes to its best group for the palettes found.
group_palettes refine_by_kmeans(const tiled_picture& picture, const group_palettes& start,
                                palette_layout layout, std::size_t most_sampled_tiles);

// Whether refine_from_starts refines the picture's groups: palettes of at most four colors,
// every one drawn (the GBA's layouts keep the one start), more than one palette, and frames of
// one tile.
bool refines_from_starts(const tiled_picture& picture, palette_layout layout, std::size_t pal_cnt);

// The k-means (as refine_by_kmeans) from `start` and from other groupings of the tile means,
// each seeded by the means farthest apart, on the picture with its quiet tiles weighing more
// (where SSIM counts an error most); the best few after the 6-bit rounds go on to the 5-bit
// rounds and the fit of nearest colors (fit_nearest_palettes), the one that shows the weighted
// picture by nearest colors with the least error is fitted further with splits
// (fit_with_splits), and every tile then takes the palette that serves it best. The starts run
// on up to `threads` threads (0: as many as the work and the free cores give); the result does
// not depend on their number.
group_palettes refine_from_starts(const tiled_picture& picture, const group_palettes& start,
                                  palette_layout layout, std::size_t most_sampled_tiles,
                                  std::size_t threads = 0);

// fit_with_pool, and then up to `trials` times a group given up and started again
// (split_worst_group) and fitted again, kept where that lowers the error. Frames of one tile.
group_palettes fit_with_splits(const tiled_picture& picture, const group_palettes& start,
                               palette_layout layout, int rounds, int trials, worker_pool& pool);

// fit_nearest_palettes with the threads of `pool`; the result does not depend on their number.
group_palettes fit_with_pool(const tiled_picture& picture, const group_palettes& start,
                             palette_layout layout, int rounds, worker_pool& pool);

// The sweeps that polish_dithered_groups makes of the picture in `groups`.
int count_sweeps(const tiled_picture& picture, const group_palettes& groups, palette_layout layout,
                 polish_goal goal, sweep_range sweeps);

// polish_dithered_groups in exactly `sweeps` sweeps, with the threads of `pool`; the result does
// not depend on their number.
dithered_groups polish_with_pool(const tiled_picture& picture, dithered_groups start,
                                 palette_layout layout, polish_goal goal, int sweeps,
                                 worker_pool& pool);

} // namespace vardel::refine
