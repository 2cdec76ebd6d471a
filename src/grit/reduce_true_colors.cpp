// True-color pictures reduced by vardel's conversion into grit's layout: banks of 16 for 4-bit
// tiles, one palette for 8 bits, slot 0 kept for transparent pixels.
#include "convert/convert.h"
#include "grit/grit_reduce.h"
#include "pack/pack.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace vardel {
namespace {

// Where the palettes lie in the color table: group g's slot s at first + g * 16 + s, or for an
// 8-bit range that starts past index 0, slot 0 at index 0 (the transparent one) and the others
// from the range's start on.
struct table_layout {
    int banks = 1;
    int slots = 16;
    int first = 0;
    bool slot0_apart = false;

    int index_of(int group, int slot) const {
        if (slot0_apart) return slot == 0 ? 0 : first + slot - 1;
        return first + group * 16 + slot;
    }
};

std::string find_layout(bool has_map, int bpp, int start, int end, table_layout& l) {
    const int n = end - start;
    if (bpp == 4) {
        if (start % 16 != 0)
            return "\nA true-color picture at -gB4 needs a palette range that starts on a bank "
                   "of 16 (-ps 0, 16, 32, ...), not at " +
                   std::to_string(start);
        if (n < 2) return "\nThe palette range leaves no color beside the transparent slot 0";
        // Without a map nothing records a tile's bank: one bank for the whole picture.
        l.banks = n >= 16 && has_map ? std::min(n / 16, 16) : 1;
        l.slots = std::min(n, 16);
        l.first = start;
        return {};
    }
    if (start == 0) {
        if (n < 2) return "\nThe palette range leaves no color beside the transparent index 0";
        l.slots = n;
        return {};
    }
    l.slots = n + 1;
    l.first = start;
    l.slot0_apart = true;
    return {};
}

constexpr std::uint8_t level6_of(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 3 << 1); }

color8 color8_of(color6 c) {
    const auto widen = [](std::uint8_t level6) {
        const auto v = static_cast<std::uint8_t>(level6 >> 1);
        return static_cast<std::uint8_t>(v << 3 | v >> 2);
    };
    return {widen(c.red), widen(c.green), widen(c.blue)};
}

bool same_gba_color(const std::uint8_t* p, std::uint32_t key) {
    return (p[0] >> 3) == (key >> 19 & 31) && (p[1] >> 3) == (key >> 11 & 31) &&
           (p[2] >> 3) == (key >> 3 & 31);
}

// The area cut into tiles at 5-bit levels, the pixels beyond it and the transparent ones
// masked.
cut_picture cut_area_tiles(const true_color_area& a, std::optional<std::uint32_t> key) {
    cut_picture p;
    p.tiles_x = (a.width + 7) / 8;
    p.tiles_y = (a.height + 7) / 8;
    const auto count = static_cast<std::size_t>(p.tiles_x) * static_cast<std::size_t>(p.tiles_y);
    p.tile_set.resize(count);
    p.tile_masks.assign(count, 0);
    bool any_clear = false;
    for (std::int32_t y = 0; y < p.tiles_y * 8; ++y)
        for (std::int32_t x = 0; x < p.tiles_x * 8; ++x) {
            const std::size_t t = static_cast<std::size_t>(y / 8 * p.tiles_x + x / 8);
            const auto bit = static_cast<std::size_t>(y % 8 * 8 + x % 8);
            bool clear = x >= a.width || y >= a.height;
            if (!clear) {
                const std::uint8_t* px =
                    a.pixels.data() + 4 * (static_cast<std::size_t>(y) * a.width + x);
                clear = px[3] < 128 || (key && same_gba_color(px, *key));
                p.tile_set[t][bit] = {level6_of(px[2]), level6_of(px[1]), level6_of(px[0])};
            }
            if (clear) p.tile_masks[t] |= tile_mask{1} << bit;
            any_clear = any_clear || clear;
        }
    if (!any_clear) p.tile_masks.clear();
    return p;
}

// The color of slot 0, which a background shows behind its transparent pixels: the transparent
// color; else the color that most pixels made transparent by alpha hold (a picture exported
// from an indexed one keeps there the color of its index 0; the first of equals); else the
// top-left pixel's.
color8 backdrop_of(const grit_settings& s, const true_color_area& first) {
    if (s.transparent)
        return {static_cast<std::uint8_t>(*s.transparent >> 16),
                static_cast<std::uint8_t>(*s.transparent >> 8),
                static_cast<std::uint8_t>(*s.transparent)};
    const std::span<const std::uint8_t> p = first.pixels;
    std::vector<std::pair<std::uint32_t, std::size_t>> counts; // color, pixels, by first pixel
    std::unordered_map<std::uint32_t, std::size_t> where;
    for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
        if (p[i + 3] >= 128) continue;
        const std::uint32_t color = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
        const auto [at, added] = where.emplace(color, counts.size());
        if (added) counts.push_back({color, 0});
        ++counts[at->second].second;
    }
    if (counts.empty()) return p.size() >= 4 ? color8{p[0], p[1], p[2]} : color8{};
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return {static_cast<std::uint8_t>(most->first >> 16),
            static_cast<std::uint8_t>(most->first >> 8), static_cast<std::uint8_t>(most->first)};
}

// The fewest banks that show the pictures exactly, when any up to `banks` do; else `banks`.
int count_exact_banks(std::span<const cut_picture> pictures, int banks, palette_layout layout) {
    if (banks == 1) return 1;
    const picture_stack stack = pictures.size() == 1 ? picture_stack{} : stack_pictures(pictures);
    const tiled_picture all = pictures.size() == 1 ? pictures[0].view() : stack.stacked.view();
    for (int k = 1; k < banks; ++k)
        if (pack_exact_palettes(all, k, layout)) return k;
    return banks;
}

// Which slots of each palette some pixel shows.
std::vector<std::array<bool, 256>> find_used_slots(std::span<const converted_picture> pictures,
                                                   int banks) {
    std::vector<std::array<bool, 256>> used(static_cast<std::size_t>(banks));
    for (const converted_picture& p : pictures)
        for (std::size_t t = 0; t < p.tiles.index_tiles.size(); ++t)
            for (const std::uint8_t slot : p.tiles.index_tiles[t])
                used[p.tiles.groups.tile_groups[t]][slot] = true;
    return used;
}

} // namespace

reduced_colors reduce_true_colors(const grit_settings& s, std::span<const true_color_area> areas,
                                  int bpp, int pal_start, int pal_end) {
    reduced_colors r;
    table_layout l;
    r.message = find_layout(s.map && !s.bitmap, bpp, pal_start, pal_end, l);
    if (!r.message.empty()) return r;
    std::vector<cut_picture> pictures;
    for (const true_color_area& a : areas) pictures.push_back(cut_area_tiles(a, s.transparent));
    const palette_layout layout(l.slots, true);
    l.banks = count_exact_banks(pictures, l.banks, layout);
    conversion_choices choices;
    choices.refine = true;
    const std::vector<conversion_choices> each(areas.size(), choices);
    const std::vector<converted_picture> converted =
        convert_pictures(std::move(pictures), {l.banks, layout, {}}, each);
    // The slots no pixel shows stay black, as in a palette drawn by hand.
    r.palette.assign(color_table_entries, color8{});
    const color8 backdrop = backdrop_of(s, areas[0]);
    const std::vector<palette>& palettes = converted[0].tiles.groups.palette_set;
    const std::vector<std::array<bool, 256>> used = find_used_slots(converted, l.banks);
    for (int g = 0; g < l.banks; ++g) {
        r.palette[static_cast<std::size_t>(l.index_of(g, 0))] = backdrop;
        for (int slot = 1; slot < l.slots; ++slot)
            if (used[static_cast<std::size_t>(g)][static_cast<std::size_t>(slot)])
                r.palette[static_cast<std::size_t>(l.index_of(g, slot))] = color8_of(
                    palettes[static_cast<std::size_t>(g)][static_cast<std::size_t>(slot)]);
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const true_color_area& a = areas[i];
        const converted_tiles& t = converted[i].tiles;
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(a.width) *
                                          static_cast<std::size_t>(a.height));
        for (std::int32_t y = 0; y < a.height; ++y)
            for (std::int32_t x = 0; x < a.width; ++x) {
                const std::size_t tile =
                    static_cast<std::size_t>(y / 8 * converted[i].tiles_x + x / 8);
                const int slot = t.index_tiles[tile][static_cast<std::size_t>(y % 8 * 8 + x % 8)];
                indices[static_cast<std::size_t>(y) * a.width + x] =
                    static_cast<std::uint8_t>(l.index_of(t.groups.tile_groups[tile], slot));
            }
        r.indices.push_back(std::move(indices));
    }
    return r;
}

} // namespace vardel
