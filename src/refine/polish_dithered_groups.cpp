// The last refinement: on the error of the dithered picture, each tile judged on its own with
// the error that flowed into it in the last walk.
#include "refine/refine_steps.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vardel::refine {
namespace {

// A palette color moves by one 5-bit step, which keeps even levels even.
constexpr int step = 2;
// The moves of one group are judged on at most this many of its tiles, taken evenly, and on
// fewer with many palettes: 4096 tiles in all.
constexpr std::size_t most_judged_tiles = 384;
constexpr std::size_t judged_tiles_in_all = 4096;
// Palettes of more than 16 slots have too many colors to move one by one in good time.
constexpr int most_polished_slots = 16;
// About this much work in all sweeps together, counted in tiles dithered on their own (about
// 2.5 microseconds each); walking the whole picture, gathering its inflow and measuring it costs
// as much per tile as 4 of those. A 240x160 screen with 16 palettes gets one sweep, in about as
// much time as the rest of --refine takes for it; from about 320x240 on, where the k-means takes
// the time there is, none.
constexpr std::size_t work_per_polish = 40000;
constexpr std::size_t work_per_walked_tile = 4;
constexpr std::size_t tiles_per_part = 1024;
constexpr std::size_t judged_per_part = 32;

struct polish_state {
    const tiled_picture& picture;
    palette_layout layout;
    dithering how;
    polish_moves moves;
    std::vector<tile_inflow> inflow;

    std::size_t tile_count() const { return picture.tile_set.size(); }
    tile_mask mask_of(std::size_t tile) const {
        return picture.tile_masks.empty() ? 0 : picture.tile_masks[tile];
    }
};

slot_search search_of(const palette& pal, const polish_state& s) {
    return prepare_slot_search(pal, s.layout, pixels_per_tile, s.how.form); // small: nothing kept
}

// The inflow of every tile from the errors of the walk, parts of tiles side by side. A walk
// that kept no errors is walked again to have them.
void collect_inflow(polish_state& s, dithered_groups& walk, worker_pool& pool) {
    s.inflow.assign(s.tile_count(), tile_inflow{});
    if (s.how.method != dither_method::diffusion) return; // no error comes in from other tiles
    if (walk.passed_on.size() != s.tile_count())
        walk = dither_groups(s.picture, std::move(walk.groups), s.layout, s.how, true);
    const std::size_t parts = count_parts(s.tile_count(), tiles_per_part);
    pool.run(parts, [&](std::size_t part) {
        const part_range tiles = range_of_part(s.tile_count(), parts, part);
        collect_tile_inflow(s.picture.tiles_x, s.picture.tiles_y, walk.passed_on, tiles.begin,
                            std::span(s.inflow).subspan(tiles.begin, tiles.end - tiles.begin),
                            s.picture.frame_rows);
    });
}

// The groups of the tile's neighbours above, below, left and right, its own first.
std::vector<std::uint8_t> neighbour_groups(const polish_state& s,
                                           std::span<const std::uint8_t> tile_groups,
                                           std::size_t tile) {
    const auto columns = static_cast<std::size_t>(s.picture.tiles_x);
    const std::size_t x = tile % columns, y = tile / columns;
    std::vector<std::uint8_t> groups{tile_groups[tile]};
    auto add = [&](std::size_t t) {
        if (std::find(groups.begin(), groups.end(), tile_groups[t]) == groups.end())
            groups.push_back(tile_groups[t]);
    };
    if (y > 0) add(tile - columns);
    if (x > 0) add(tile - 1);
    if (x + 1 < columns) add(tile + 1);
    if (y + 1 < static_cast<std::size_t>(s.picture.tiles_y)) add(tile + columns);
    return groups;
}

// Every group, the tile's own first: with fixed colors a tile may go to any.
std::vector<std::uint8_t> every_group(std::uint8_t own, std::size_t pal_cnt) {
    std::vector<std::uint8_t> groups{own};
    for (std::size_t g = 0; g < pal_cnt; ++g)
        if (g != own) groups.push_back(static_cast<std::uint8_t>(g));
    return groups;
}

// Every tile to the neighbours' group (or any group, as the moves say) whose palette shows it
// best on its own, its own on a tie.
void move_tiles(const polish_state& s, group_palettes& g, worker_pool& pool) {
    // Searches without kept slots only read their palette: the parts share them.
    std::vector<slot_search> searches;
    for (const palette& pal : g.palette_set) searches.push_back(search_of(pal, s));
    const std::vector<std::uint8_t> before = g.tile_groups;
    const std::size_t parts = count_parts(s.tile_count(), tiles_per_part);
    pool.run(parts, [&](std::size_t part) {
        const part_range tiles = range_of_part(s.tile_count(), parts, part);
        for (std::size_t t = tiles.begin; t < tiles.end; ++t) {
            if (s.mask_of(t) == all_transparent) continue; // shows no palette
            const std::vector<std::uint8_t> groups =
                s.moves.tiles_anywhere ? every_group(before[t], g.palette_set.size())
                                       : neighbour_groups(s, before, t);
            if (groups.size() == 1) continue; // no other group around
            std::uint32_t best = 0;
            for (const std::uint8_t group : groups) {
                const std::uint32_t e =
                    measure_tile_alone(s.picture.tile_set[t], s.mask_of(t), s.inflow[t],
                                       g.palette_set[group], searches[group], s.how.method);
                if (group == before[t] || e < best) {
                    best = e;
                    g.tile_groups[t] = group;
                }
            }
        }
    });
}

// Every frame to the group whose palette shows it best, its own on a tie. Nothing flows into a
// frame from the others, so each is judged whole, dithered on its own by every palette.
void move_frames(const polish_state& s, group_palettes& g, worker_pool& pool) {
    const std::size_t frame_tiles = s.picture.frame_tiles;
    const std::size_t frames = (s.tile_count() + frame_tiles - 1) / frame_tiles;
    const std::vector<std::uint8_t> before = g.tile_groups;
    pool.run(frames, [&](std::size_t f) {
        const std::size_t first = f * frame_tiles;
        const std::size_t count = std::min(frame_tiles, s.tile_count() - first);
        const auto columns = static_cast<std::size_t>(s.picture.tiles_x);
        const tiled_picture frame{s.picture.tile_set.subspan(first, count),
                                  s.picture.tile_masks.empty()
                                      ? s.picture.tile_masks
                                      : s.picture.tile_masks.subspan(first, count),
                                  s.picture.tiles_x, static_cast<std::int32_t>(count / columns)};
        const std::uint8_t own = before[first];
        std::uint8_t chosen = own;
        std::uint64_t best = 0;
        for (const std::uint8_t group : every_group(own, g.palette_set.size())) {
            const std::uint64_t e =
                dither_groups(frame, {std::vector<std::uint8_t>(count, 0), {g.palette_set[group]}},
                              s.layout, s.how)
                    .error;
            if (group == own || e < best) {
                best = e;
                chosen = group;
            }
        }
        std::fill_n(g.tile_groups.begin() + static_cast<std::ptrdiff_t>(first), count, chosen);
    });
}

// One 5-bit step of one palette color in one channel (0 blue, 1 green, 2 red), or the low bit
// of that level flipped.
struct color_move {
    std::size_t slot = 0;
    int channel = 0;
};

// Each color, each channel.
std::vector<color_move> list_moves(palette_layout layout, color_moves moves) {
    std::vector<color_move> list;
    if (moves == color_moves::none) return list;
    for (auto slot = static_cast<std::size_t>(layout.first_color);
         slot < static_cast<std::size_t>(layout.slots); ++slot)
        for (int channel = 0; channel < 3; ++channel) list.push_back({slot, channel});
    return list;
}

// The way every color of every group steps in each channel, at [group * slots + slot]: toward
// the mean of the pixels that it showed in the walk (the sign of their summed 5-bit
// differences), 0 where they balance. Trying only that way costs half of trying both ways, for
// nearly all of the gain. A flipped low bit has one way only.
std::vector<std::array<int, 3>> pull_directions(const polish_state& s,
                                                const dithered_groups& walk) {
    const auto slots = static_cast<std::size_t>(s.layout.slots);
    std::vector<std::array<std::int64_t, 3>> pull(walk.groups.palette_set.size() * slots,
                                                  {0, 0, 0});
    if (s.moves.colors == color_moves::low_bits) pull.assign(pull.size(), {1, 1, 1});
    for (std::size_t t = 0; t < s.tile_count() && s.moves.colors == color_moves::steps; ++t) {
        const std::size_t group = walk.groups.tile_groups[t];
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            if ((s.mask_of(t) >> o) & 1) continue;
            const std::size_t slot = walk.index_tiles[t][o];
            const color6 shown = walk.groups.palette_set[group][slot];
            const color6 level = s.picture.tile_set[t][o];
            const int bits = s.layout.color_bits;
            std::array<std::int64_t, 3>& p = pull[group * slots + slot];
            p[0] += console_level(level.blue, bits) - console_level(shown.blue, bits);
            p[1] += console_level(level.green, bits) - console_level(shown.green, bits);
            p[2] += console_level(level.red, bits) - console_level(shown.red, bits);
        }
    }
    // A shared backdrop moves the way all its pixels pull it.
    const std::size_t pal_cnt = walk.groups.palette_set.size();
    if (shares_backdrop(s.layout, pal_cnt) && s.moves.colors == color_moves::steps) {
        std::array<std::int64_t, 3> all{0, 0, 0};
        for (std::size_t group = 0; group < pal_cnt; ++group)
            for (std::size_t c = 0; c < 3; ++c) all[c] += pull[group * slots][c];
        for (std::size_t group = 0; group < pal_cnt; ++group) pull[group * slots] = all;
    }
    std::vector<std::array<int, 3>> directions(pull.size());
    for (std::size_t i = 0; i < pull.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c) directions[i][c] = (pull[i][c] > 0) - (pull[i][c] < 0);
    return directions;
}

// The level one step of a console of fewer bits than the GBA's away, from its step's level; -1
// beyond its levels.
int step_level(std::uint8_t level, int direction, int color_bits) {
    const int shown = console_level(level, color_bits) + direction;
    return shown < 0 || shown >= 1 << color_bits ? -1 : level_of_step(shown, color_bits);
}

// The palette with the move made `direction` (-1, 0, 1) ways, or nothing when it makes none or
// the level would leave 0..63.
bool make_move(const color_move& m, color_moves moves, int direction, int color_bits,
               palette& pal) {
    std::uint8_t& level = m.channel == 0   ? pal[m.slot].blue
                          : m.channel == 1 ? pal[m.slot].green
                                           : pal[m.slot].red;
    const int to = moves == color_moves::low_bits ? level ^ 1
                   : color_bits < gba_color_bits  ? step_level(level, direction, color_bits)
                                                  : level + step * direction;
    if (direction == 0 || to < 0 || to > 63) return false;
    level = static_cast<std::uint8_t>(to);
    return true;
}

std::size_t count_judged(std::size_t pal_cnt) {
    return std::clamp<std::size_t>(judged_tiles_in_all / pal_cnt, 1, most_judged_tiles);
}

// Tiles that show nothing are never judged.
std::vector<std::uint32_t> judged_tiles(const polish_state& s,
                                        std::span<const std::uint8_t> tile_groups,
                                        std::size_t group, std::size_t pal_cnt) {
    std::vector<std::uint32_t> members;
    for (std::size_t t = 0; t < tile_groups.size(); ++t)
        if (tile_groups[t] == group && s.mask_of(t) != all_transparent)
            members.push_back(static_cast<std::uint32_t>(t));
    const std::size_t wanted = count_judged(pal_cnt);
    if (members.size() <= wanted) return members;
    std::vector<std::uint32_t> judged;
    for (std::size_t i = 0; i < wanted; ++i) judged.push_back(members[i * members.size() / wanted]);
    return judged;
}

// The slots that each tile shows in `walk`, a bit for each (palettes of at most 16 slots).
std::vector<std::uint16_t> used_slots(const polish_state& s, const dithered_groups& walk) {
    std::vector<std::uint16_t> used(s.tile_count(), 0);
    for (std::size_t t = 0; t < s.tile_count(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            if (((s.mask_of(t) >> o) & 1) == 0)
                used[t] = static_cast<std::uint16_t>(used[t] | 1u << walk.index_tiles[t][o]);
    return used;
}

// The judged tiles of one group with their errors: `current` with the group's palette,
// `candidate` with the move being tried.
struct judged_group {
    std::vector<std::uint32_t> tiles;
    std::vector<std::uint32_t> current, candidate;
};

// A run of judged tiles of one group: judged[group].tiles[first..first + count - 1].
struct judged_part {
    std::size_t group = 0, first = 0, count = 0;
};

// Dithers the judged tiles of every group that `measured` names on their own with the group's
// candidate palette, each tile's error into its `candidate`; with `slot` only the tiles that
// showed that slot in the walk, the only ones a move of its color changes much.
void measure_candidates(const polish_state& s, std::span<const judged_part> parts,
                        std::span<const palette> candidates, std::span<slot_search> searches,
                        const std::vector<bool>& measured, std::optional<std::size_t> slot,
                        std::span<const std::uint16_t> used, std::vector<judged_group>& judged,
                        worker_pool& pool) {
    pool.run(parts.size(), [&](std::size_t p) {
        const judged_part& part = parts[p];
        if (!measured[part.group]) return;
        judged_group& j = judged[part.group];
        for (std::size_t i = part.first; i < part.first + part.count; ++i) {
            const std::uint32_t t = j.tiles[i];
            j.candidate[i] = slot && ((used[t] >> *slot) & 1) == 0
                                 ? j.current[i]
                                 : measure_tile_alone(s.picture.tile_set[t], s.mask_of(t),
                                                      s.inflow[t], candidates[part.group],
                                                      searches[part.group], s.how.method);
        }
    });
}

std::uint64_t sum_errors(std::span<const std::uint32_t> errors) {
    std::uint64_t sum = 0;
    for (const std::uint32_t e : errors) sum += e;
    return sum;
}

// A move of the shared backdrop, made in every palette, is kept where all judged tiles
// together show less error.
void keep_shared_move(const std::vector<bool>& moved, std::span<const palette> candidates,
                      std::vector<judged_group>& judged, group_palettes& g) {
    if (std::find(moved.begin(), moved.end(), false) != moved.end()) return; // a level left 0..63
    std::uint64_t current = 0, candidate = 0;
    for (const judged_group& j : judged) {
        current += sum_errors(j.current);
        candidate += sum_errors(j.candidate);
    }
    if (candidate >= current) return;
    for (std::size_t group = 0; group < judged.size(); ++group) {
        judged[group].current = judged[group].candidate;
        g.palette_set[group] = candidates[group];
    }
}

// Every group tries the same move at the same time, so that all threads have work; each makes
// it the way `walk` pulls its color and keeps it where its judged tiles show less error.
void move_all_colors(const polish_state& s, const dithered_groups& walk, group_palettes& g,
                     worker_pool& pool) {
    const std::vector<color_move> moves = list_moves(s.layout, s.moves.colors);
    const std::vector<std::array<int, 3>> directions = pull_directions(s, walk);
    const std::vector<std::uint16_t> used = used_slots(s, walk);
    const auto slots = static_cast<std::size_t>(s.layout.slots);
    const std::size_t pal_cnt = g.palette_set.size();
    std::vector<judged_group> judged(pal_cnt);
    std::vector<judged_part> parts;
    for (std::size_t group = 0; group < pal_cnt; ++group) {
        judged_group& j = judged[group];
        j.tiles = judged_tiles(s, g.tile_groups, group, pal_cnt);
        j.current.assign(j.tiles.size(), 0);
        j.candidate.assign(j.tiles.size(), 0);
        for (std::size_t i = 0; i < j.tiles.size(); i += judged_per_part)
            parts.push_back({group, i, std::min(judged_per_part, j.tiles.size() - i)});
    }
    std::vector<slot_search> searches;
    for (const palette& pal : g.palette_set) searches.push_back(search_of(pal, s));
    measure_candidates(s, parts, g.palette_set, searches, std::vector<bool>(pal_cnt, true),
                       std::nullopt, used, judged, pool);
    for (judged_group& j : judged) j.current = j.candidate;
    std::vector<palette> candidates = g.palette_set;
    std::vector<bool> moved(pal_cnt);
    // Imposed palettes keep their slot 0 colors: only the refinement's own share one.
    const bool backdrop =
        shares_backdrop(s.layout, pal_cnt) && s.moves.colors == color_moves::steps;
    for (const color_move& m : moves) {
        // A step moves a color toward the pixels it showed; a flipped low bit may just as well
        // take pixels from a color beside it.
        const std::optional<std::size_t> only_showing =
            s.moves.colors == color_moves::steps ? std::optional(m.slot) : std::nullopt;
        // The backdrop moves in every palette at once, all pulled the same way.
        const bool shared = backdrop && m.slot == 0;
        for (std::size_t group = 0; group < pal_cnt; ++group) {
            candidates[group] = g.palette_set[group];
            // A group not pulled, or whose level would leave 0..63, sits this move out.
            const int direction =
                directions[group * slots + m.slot][static_cast<std::size_t>(m.channel)];
            moved[group] =
                make_move(m, s.moves.colors, direction, s.layout.color_bits, candidates[group]) &&
                (shared || !judged[group].tiles.empty());
            if (moved[group]) searches[group] = search_of(candidates[group], s);
        }
        measure_candidates(s, parts, candidates, searches, moved, only_showing, used, judged, pool);
        if (shared) {
            keep_shared_move(moved, candidates, judged, g);
            continue;
        }
        for (std::size_t group = 0; group < pal_cnt; ++group) {
            judged_group& j = judged[group];
            if (moved[group] && sum_errors(j.candidate) < sum_errors(j.current)) {
                j.current = j.candidate;
                g.palette_set[group] = candidates[group];
            }
        }
    }
}

// A tile on its own costs, in tiles diffused on their own: ordered dithering searches the
// palette 16 times a pixel where its colors change; a walk of ordered or nearest slots costs
// one tile on its own per tile.
std::size_t tile_alone_cost(dither_method method) {
    return method == dither_method::ordered ? 16 : 1;
}

std::size_t walked_tile_cost(dither_method method) {
    return method == dither_method::diffusion ? work_per_walked_tile : tile_alone_cost(method);
}

} // namespace

// Sweeps within the budget: every sweep dithers each judged tile once per move, walks the whole
// picture and gathers its inflow; the tiles at group borders, dithered once per neighbouring
// palette, add little, and tiles free to take any palette are dithered once for each.
int count_sweeps(const tiled_picture& picture, const group_palettes& groups, palette_layout layout,
                 polish_goal goal, sweep_range sweeps) {
    const std::span<const std::uint8_t> tile_groups = groups.tile_groups;
    const std::size_t pal_cnt = groups.palette_set.size();
    const dithering how = goal.how;
    const polish_moves polish = goal.moves;
    const bool moves_frames = picture.has_frames();
    if (layout.slots > most_polished_slots || pal_cnt == 0) return 0;
    const std::size_t moves = list_moves(layout, polish.colors).size();
    std::vector<std::size_t> members(pal_cnt, 0);
    for (const std::uint8_t group : tile_groups) ++members[group];
    const std::size_t wanted = count_judged(pal_cnt);
    std::size_t work = walked_tile_cost(how.method) * tile_groups.size();
    if (moves_frames) // every frame walked once for each palette
        work += tile_groups.size() * pal_cnt * walked_tile_cost(how.method);
    else if (polish.tiles_anywhere)
        work += tile_groups.size() * pal_cnt * tile_alone_cost(how.method);
    for (const std::size_t n : members)
        work += std::min(n, wanted) * (moves + 1) * tile_alone_cost(how.method);
    const std::size_t fewest = static_cast<std::size_t>(std::max(sweeps.fewest, 0));
    return static_cast<int>(std::clamp(work_per_polish / std::max<std::size_t>(work, 1), fewest,
                                       std::max(fewest, static_cast<std::size_t>(sweeps.most))));
}

dithered_groups polish_with_pool(const tiled_picture& picture, dithered_groups start,
                                 palette_layout layout, polish_goal goal, int sweeps,
                                 worker_pool& pool) {
    const dithering how = goal.how;
    const polish_moves moves = goal.moves;
    if (picture.tile_set.empty() || start.groups.palette_set.empty() ||
        layout.slots > most_polished_slots)
        return start;
    polish_state s{picture, layout, how, moves, {}};
    dithered_groups walk = std::move(start);
    dithered_groups best{walk.groups, walk.index_tiles, walk.error, {}};
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        collect_inflow(s, walk, pool);
        group_palettes g = walk.groups;
        if (picture.has_frames())
            move_frames(s, g, pool);
        else
            move_tiles(s, g, pool);
        if (moves.colors != color_moves::none) move_all_colors(s, walk, g, pool);
        walk = dither_groups(picture, std::move(g), layout, how, true);
        if (walk.error < best.error) {
            best = {walk.groups, walk.index_tiles, walk.error, {}}; // the errors serve the walk
        }
    }
    return best;
}

} // namespace vardel::refine

namespace vardel {

dithered_groups polish_dithered_groups(const tiled_picture& picture, dithered_groups start,
                                       palette_layout layout, polish_goal goal,
                                       sweep_range sweeps) {
    // Every tile is dithered a hundred times a sweep or more: threads pay for small pictures too,
    // and more of them than the refinement's memory-bound steps can use.
    constexpr std::size_t most_polish_threads = 12;
    worker_pool pool(
        threads_for_work(picture.tile_set.size() * 100 * start.groups.palette_set.size(),
                         refine::work_per_thread, most_polish_threads));
    const int count = refine::count_sweeps(picture, start.groups, layout, goal, sweeps);
    return refine::polish_with_pool(picture, std::move(start), layout, goal, count, pool);
}

} // namespace vardel
