// The picture shown exactly when its tiles' 5-bit colors can be packed into the palettes.
#include "pack/pack.h"

#include <algorithm>
#include <map>

namespace vardel {
namespace {

// A color as the GBA shows it, 5 bits a channel: 15 bits.
constexpr int five_bit_colors = 1 << 15;
constexpr std::int16_t not_seen = -1;

// The number of a color as a console of `bits` bits a channel shows it: the GBA's color, or the
// fewer bits of a console's levels side by side, below five_bit_colors either way.
std::uint32_t shown_color(color6 c, int bits) {
    if (bits == gba_color_bits) return gba_color(c);
    return static_cast<std::uint32_t>(console_level(c.blue, bits) << (2 * bits) |
                                      console_level(c.green, bits) << bits |
                                      console_level(c.red, bits));
}

// The picture's 5-bit colors numbered in order of first appearance, and the colors of each tile.
struct tile_colors {
    std::vector<std::int16_t> number_of; // by gba_color
    std::vector<color6> six_bit;         // the shown color of each number
    std::vector<color_set> tile_sets;
};

// Nothing when the picture has more colors than all palettes together hold. Transparent pixels
// count for none.
std::optional<tile_colors> list_tile_colors(std::span<const tile_pixels> tile_set,
                                            std::span<const tile_mask> tile_masks,
                                            std::size_t most_colors, int bits) {
    tile_colors t;
    t.number_of.assign(five_bit_colors, not_seen);
    // Each 5-bit color stands for 8 colors of 6 bits (the low bit of each level): the most
    // frequent one is shown, the lowest on a tie.
    std::vector<std::array<std::uint32_t, 8>> counts;
    t.tile_sets.reserve(tile_set.size());
    for (std::size_t tile = 0; tile < tile_set.size(); ++tile) {
        color_set s{};
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            if (is_clear_at(tile_masks, tile, o)) continue;
            const color6 c = tile_set[tile][o];
            std::int16_t& n = t.number_of[shown_color(c, bits)];
            if (n == not_seen) {
                if (counts.size() == most_colors) return std::nullopt;
                n = static_cast<std::int16_t>(counts.size());
                counts.emplace_back();
            }
            ++counts[static_cast<std::size_t>(n)][static_cast<std::size_t>(
                (c.blue & 1) << 2 | (c.green & 1) << 1 | (c.red & 1))];
            s[static_cast<std::size_t>(n) / 64] |= std::uint64_t{1} << (n % 64);
        }
        t.tile_sets.push_back(s);
    }
    t.six_bit.resize(counts.size());
    for (std::size_t key = 0; key < five_bit_colors; ++key) {
        const std::int16_t n = t.number_of[key];
        if (n == not_seen) continue;
        if (bits != gba_color_bits) { // a console of fewer bits shows its steps' levels alone
            const auto level = [&](std::size_t at) {
                return level_of_step(static_cast<int>(key >> at & ((1u << bits) - 1)), bits);
            };
            t.six_bit[static_cast<std::size_t>(n)] = {level(2 * static_cast<std::size_t>(bits)),
                                                      level(static_cast<std::size_t>(bits)),
                                                      level(0)};
            continue;
        }
        const auto& c = counts[static_cast<std::size_t>(n)];
        const auto low = static_cast<unsigned>(std::max_element(c.begin(), c.end()) - c.begin());
        t.six_bit[static_cast<std::size_t>(n)] = {
            static_cast<std::uint8_t>(((key >> 10) & 31) << 1 | (low >> 2 & 1)),
            static_cast<std::uint8_t>(((key >> 5) & 31) << 1 | (low >> 1 & 1)),
            static_cast<std::uint8_t>((key & 31) << 1 | (low & 1))};
    }
    return t;
}

bool holds_color(const color_set& s, std::size_t n) { return (s[n / 64] >> (n % 64) & 1) != 0; }

constexpr std::size_t no_color = most_set_colors;

// The color of `candidates` that `better` prefers, the lowest number among equals.
template <class Better>
std::size_t pick_color(std::span<const std::size_t> candidates, Better better) {
    std::size_t best = no_color;
    for (const std::size_t n : candidates)
        if (best == no_color || better(n, best)) best = n;
    return best;
}

// The palettes, and the slot of every color number in each. Colors take the slots in the order
// of their numbers, but for slot 0: outside pal_size 0 the GBA draws no pixel of slot 0 and shows
// the backdrop, palette 0's slot 0, there instead. Given a backdrop (`fixed`, whose color the
// sets leave out), every palette holds it in slot 0 and its own colors after it. Else palette 0
// gives slot 0 its most used color, which the backdrop then is; every other palette gives it
// that color where it has it, leaves it to no pixel (holding the backdrop's color) where it has
// room, and else gives it the color it uses least. Slots left over repeat the last color.
std::vector<std::array<std::uint8_t, most_set_colors>>
fill_palettes(std::span<const tile_pixels> tile_set, std::span<const tile_mask> tile_masks,
              const tile_colors& colors, std::span<const color_set> sets,
              std::span<const std::uint16_t> bin_of, std::span<const std::uint32_t> set_of_tile,
              int pal_cnt, palette_layout layout, std::size_t fixed,
              std::vector<palette>& palette_set) {
    const auto bins = static_cast<std::size_t>(pal_cnt);
    const auto slots = static_cast<std::size_t>(layout.slots);
    const bool keeps_slot_0 = layout.first_color == 1;
    std::vector<color_set> bin_colors(bins, color_set{});
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (std::size_t w = 0; w < 4; ++w) bin_colors[bin_of[s]][w] |= sets[s][w];
    // The pixels of each color in the tiles of each palette.
    std::vector<std::array<std::uint32_t, most_set_colors>> uses(bins);
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            if (!is_clear_at(tile_masks, t, o))
                ++uses[bin_of[set_of_tile[t]]][static_cast<std::size_t>(
                    colors.number_of[shown_color(tile_set[t][o], layout.color_bits)])];
    std::vector<std::array<std::uint8_t, most_set_colors>> slot_of(bins);
    std::size_t backdrop = fixed;
    palette_set.clear();
    for (std::size_t g = 0; g < bins; ++g) {
        std::vector<std::size_t> members;
        for (std::size_t n = 0; n < colors.six_bit.size(); ++n)
            if (holds_color(bin_colors[g], n)) members.push_back(n);
        palette pal(slots);
        std::size_t slot = 0, zero = no_color;
        if (members.empty()) {
            if (keeps_slot_0) pal[0] = transparent_color;
            if (fixed != no_color) pal[0] = colors.six_bit[fixed];
            palette_set.push_back(std::move(pal));
            continue;
        }
        if (keeps_slot_0) {
            pal[slot++] = transparent_color;
        } else if (fixed != no_color) {
            zero = fixed;
        } else if (g == 0) {
            zero = backdrop = pick_color(
                members, [&](std::size_t a, std::size_t b) { return uses[g][a] > uses[g][b]; });
        } else if (backdrop != no_color && holds_color(bin_colors[g], backdrop)) {
            zero = backdrop;
        } else if (members.size() == slots) {
            zero = pick_color(
                members, [&](std::size_t a, std::size_t b) { return uses[g][a] < uses[g][b]; });
        } else {
            pal[slot++] = backdrop != no_color ? colors.six_bit[backdrop] : color6{};
        }
        if (zero != no_color) {
            slot_of[g][zero] = static_cast<std::uint8_t>(slot);
            pal[slot++] = colors.six_bit[zero];
        }
        for (const std::size_t n : members) {
            if (n == zero) continue;
            slot_of[g][n] = static_cast<std::uint8_t>(slot);
            pal[slot++] = colors.six_bit[n];
        }
        std::fill(pal.begin() + static_cast<std::ptrdiff_t>(slot), pal.end(), pal[slot - 1]);
        palette_set.push_back(std::move(pal));
    }
    return slot_of;
}

// Every tile's colors, those of all its frame where frames have several tiles.
std::vector<color_set> list_frame_colors(std::span<const color_set> tile_sets,
                                         std::size_t frame_tiles) {
    std::vector<color_set> sets(tile_sets.begin(), tile_sets.end());
    if (frame_tiles == 1) return sets;
    for (std::size_t first = 0; first < sets.size(); first += frame_tiles) {
        const std::size_t end = std::min(sets.size(), first + frame_tiles);
        color_set frame{};
        for (std::size_t t = first; t < end; ++t)
            for (std::size_t w = 0; w < frame.size(); ++w) frame[w] |= sets[t][w];
        std::fill(sets.begin() + static_cast<std::ptrdiff_t>(first),
                  sets.begin() + static_cast<std::ptrdiff_t>(end), frame);
    }
    return sets;
}

// Whether the GBA shows every pixel of `e` by its own color, slot 0 as palette 0's.
bool shows_exactly_on_the_gba(const converted_tiles& e, std::span<const tile_mask> tile_masks,
                              int bits) {
    const std::vector<palette>& palettes = e.groups.palette_set;
    for (std::size_t t = 0; t < e.index_tiles.size(); ++t) {
        const palette& own = palettes[e.groups.tile_groups[t]];
        if (shown_color(own[0], bits) == shown_color(palettes[0][0], bits)) continue;
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            if (e.index_tiles[t][o] == 0 && !is_clear_at(tile_masks, t, o)) return false;
    }
    return true;
}

std::size_t count_set_colors(const color_set& s, std::size_t colors) {
    std::size_t n = 0;
    for (std::size_t c = 0; c < colors; ++c) n += holds_color(s, c) ? 1 : 0;
    return n;
}

// The colors that may be the backdrop, those that meet the most other colors in the sets first
// (a backdrop serves the tiles of every palette, a palette's own color those of one), then those
// held by the most sets, the lower number on a tie. A set with as many colors as a palette has
// slots fits only beside a backdrop of its own colors.
std::vector<std::size_t> rank_backdrops(std::span<const color_set> sets, std::size_t colors,
                                        std::size_t slots) {
    std::vector<std::size_t> held(colors, 0), met(colors, 0), order;
    std::vector<color_set> met_colors(colors, color_set{});
    std::vector<bool> possible(colors, true);
    for (const color_set& s : sets) {
        const bool full = count_set_colors(s, colors) >= slots;
        for (std::size_t n = 0; n < colors; ++n) {
            if (!holds_color(s, n)) {
                if (full) possible[n] = false;
                continue;
            }
            ++held[n];
            for (std::size_t w = 0; w < s.size(); ++w) met_colors[n][w] |= s[w];
        }
    }
    for (std::size_t n = 0; n < colors; ++n) {
        met[n] = count_set_colors(met_colors[n], colors);
        if (possible[n]) order.push_back(n);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return met[a] != met[b] ? met[a] > met[b] : held[a] > held[b];
    });
    return order;
}

// Backdrops tried, each a packing of the sets without it.
constexpr std::size_t backdrops_tried = 8;

// The tiles' colors and their sets, numbered as the packing takes them.
struct packing_input {
    tile_colors colors;
    std::vector<color_set> sets;
    std::vector<std::uint32_t> set_of_tile;
};

converted_tiles take_packing(const tiled_picture& picture, const packing_input& in,
                             std::span<const std::uint16_t> bin_of, int pal_cnt,
                             palette_layout layout, std::size_t backdrop) {
    const std::span<const tile_pixels> tile_set = picture.tile_set;
    const std::span<const tile_mask> tile_masks = picture.tile_masks;
    converted_tiles e;
    const std::vector<std::array<std::uint8_t, most_set_colors>> slot_of =
        fill_palettes(tile_set, tile_masks, in.colors, in.sets, bin_of, in.set_of_tile, pal_cnt,
                      layout, backdrop, e.groups.palette_set);
    e.groups.tile_groups.reserve(tile_set.size());
    e.index_tiles.reserve(tile_set.size());
    for (std::size_t t = 0; t < tile_set.size(); ++t) {
        const std::uint16_t g = bin_of[in.set_of_tile[t]];
        e.groups.tile_groups.push_back(static_cast<std::uint8_t>(g));
        tile_indices slots;
        for (std::size_t o = 0; o < pixels_per_tile; ++o)
            slots[o] =
                is_clear_at(tile_masks, t, o)
                    ? 0
                    : slot_of[g][static_cast<std::size_t>(
                          in.colors.number_of[shown_color(tile_set[t][o], layout.color_bits)])];
        e.index_tiles.push_back(slots);
    }
    return e;
}

// Where the GBA shows the backdrop in every slot 0, a packing of the colors but one, which
// every palette then holds in slot 0 beside its own: the backdrops held by the most sets first.
std::optional<converted_tiles> pack_beside_backdrop(const tiled_picture& picture,
                                                    const packing_input& in, int pal_cnt,
                                                    palette_layout layout) {
    const std::vector<std::size_t> ranked =
        rank_backdrops(in.sets, in.colors.six_bit.size(), static_cast<std::size_t>(layout.slots));
    for (std::size_t i = 0; i < std::min(backdrops_tried, ranked.size()); ++i) {
        const std::size_t backdrop = ranked[i];
        std::vector<color_set> without(in.sets.begin(), in.sets.end());
        for (color_set& s : without) s[backdrop / 64] &= ~(std::uint64_t{1} << (backdrop % 64));
        const std::optional<std::vector<std::uint16_t>> bin_of =
            pack_color_sets(without, pal_cnt, layout.colors() - 1);
        if (!bin_of) continue;
        const packing_input beside{in.colors, std::move(without), in.set_of_tile};
        return take_packing(picture, beside, *bin_of, pal_cnt, layout, backdrop);
    }
    return std::nullopt;
}

} // namespace

std::optional<converted_tiles> pack_exact_palettes(const tiled_picture& picture, int pal_cnt,
                                                   palette_layout layout) {
    const std::span<const tile_pixels> tile_set = picture.tile_set;
    const std::span<const tile_mask> tile_masks = picture.tile_masks;
    const int capacity = layout.colors();
    const auto most_colors =
        static_cast<std::size_t>(std::min(most_set_colors, std::max(pal_cnt, 0) * capacity));
    std::optional<tile_colors> colors =
        list_tile_colors(tile_set, tile_masks, most_colors, layout.color_bits);
    if (!colors) return std::nullopt;
    packing_input in{std::move(*colors), {}, {}};
    // Equal sets are packed once, numbered in order of first appearance.
    std::map<color_set, std::uint32_t> set_numbers;
    in.set_of_tile.reserve(tile_set.size());
    for (const color_set& s : list_frame_colors(in.colors.tile_sets, picture.frame_tiles)) {
        const auto [at, added] =
            set_numbers.try_emplace(s, static_cast<std::uint32_t>(in.sets.size()));
        if (added) in.sets.push_back(s);
        in.set_of_tile.push_back(at->second);
    }
    // Where the GBA shows the backdrop in every slot 0, only what it shows exactly counts.
    const bool backdrop = shares_backdrop(layout, static_cast<std::size_t>(pal_cnt));
    if (const std::optional<std::vector<std::uint16_t>> bin_of =
            pack_color_sets(in.sets, pal_cnt, capacity)) {
        converted_tiles e = take_packing(picture, in, *bin_of, pal_cnt, layout, no_color);
        if (!backdrop || shows_exactly_on_the_gba(e, tile_masks, layout.color_bits)) return e;
    }
    if (!backdrop) return std::nullopt;
    return pack_beside_backdrop(picture, in, pal_cnt, layout);
}

} // namespace vardel
