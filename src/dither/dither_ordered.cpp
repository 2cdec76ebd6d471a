// Ordered dithering through a threshold pattern that repeats with every tile: each pixel's
// color is split into a mix of 16 palette colors, and the pattern picks one of them by the
// pixel's place in its tile.
#include "dither/each_tile.h"

namespace vardel {
namespace {

constexpr int mix_size = 16;

// The pattern's levels 0..15, the same mirrored left-right and top-bottom, so that tiles that
// mirror each other in the picture still do when dithered. The 4x4 quarter mirrored into the
// tile places the levels so that the pixels below any level, and those above it, lie as evenly
// over the repeating pattern as the mirroring allows (found by minimising their crowding).
constexpr std::array<std::array<std::uint8_t, 4>, 4> pattern_quarter{{
    {5, 9, 14, 3},
    {12, 1, 7, 11},
    {2, 15, 8, 0},
    {10, 6, 4, 13},
}};

constexpr int pattern_level(int offset) {
    const int x = offset % tile_size, y = offset / tile_size;
    return pattern_quarter[static_cast<std::size_t>(std::min(y, tile_size - 1 - y))]
                          [static_cast<std::size_t>(std::min(x, tile_size - 1 - x))];
}

// Brightness for ordering a mix from dark to light (weights of Rec. 601 luma, in thousandths).
std::int32_t brightness(color6 c) { return 114 * c.blue + 587 * c.green + 299 * c.red; }

std::int32_t clamp_level(std::int32_t level) {
    return std::clamp(level, slot_search_detail::lowest_level,
                      slot_search_detail::lowest_level + slot_search_detail::level_count - 1);
}

// The mix of a color: each next slot is the nearest to the color plus half the error that the
// slots chosen so far leave, so that the mix leans toward the color as far as the palette
// reaches; then from dark to light, the lower slot first among equals. Half the error rather
// than all of it speckles colors near a palette color less: on photographs 0.9 dB closer,
// with gradients as smooth.
template <class Find>
std::array<std::uint8_t, mix_size> mix_for(color6 level, const palette& pal, Find find) {
    std::array<std::uint8_t, mix_size> mix{};
    std::int32_t error[3] = {0, 0, 0};
    for (std::uint8_t& slot : mix) {
        const adjusted_color a{clamp_level(level.blue + error[0] / 2),
                               clamp_level(level.green + error[1] / 2),
                               clamp_level(level.red + error[2] / 2)};
        slot = static_cast<std::uint8_t>(find(a));
        const color6 shown = pal[slot];
        error[0] += level.blue - shown.blue;
        error[1] += level.green - shown.green;
        error[2] += level.red - shown.red;
    }
    std::stable_sort(mix.begin(), mix.end(), [&](std::uint8_t a, std::uint8_t b) {
        const std::int32_t ba = brightness(pal[a]), bb = brightness(pal[b]);
        return ba != bb ? ba < bb : a < b;
    });
    return mix;
}

} // namespace

tile_indices dither_tile_ordered(const tile_pixels& tile, tile_mask mask, const palette& pal,
                                 slot_search& search) {
    return slot_search_detail::with_search_for(search, [&](auto find) {
        tile_indices slots;
        // Pixels of one color often come in runs: their mix is made once.
        color6 mixed = tile[0];
        std::array<std::uint8_t, mix_size> mix = mix_for(mixed, pal, find);
        for (int o = 0; o < pixels_per_tile; ++o) {
            if ((mask >> o) & 1) {
                slots[static_cast<std::size_t>(o)] = 0;
                continue;
            }
            const color6 level = tile[static_cast<std::size_t>(o)];
            if (!(level == mixed)) {
                mixed = level;
                mix = mix_for(level, pal, find);
            }
            slots[static_cast<std::size_t>(o)] = mix[static_cast<std::size_t>(pattern_level(o))];
        }
        return slots;
    });
}

std::vector<tile_indices> dither_ordered(const tiled_picture& picture, const group_palettes& groups,
                                         palette_layout layout) {
    return each_tile_detail::dither_each(picture, groups, layout, dither_form::six_bit, mix_size,
                                         dither_tile_ordered);
}

} // namespace vardel
