// Types and constants that every stage of the converter shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace vardel {

// One color with 6-bit levels (0..63), in the byte order of bitmap files.
struct color6 {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    friend bool operator==(const color6&, const color6&) = default;
};
static_assert(sizeof(color6) == 3);

// One 8x8 tile: rows from the top of the tile, left to right within a row.
using tile_pixels = std::array<color6, 64>;
static_assert(sizeof(tile_pixels) == 192);

// The transparent pixels of one tile: bit i is set when pixel i (tile_pixels order) is.
using tile_mask = std::uint64_t;
inline constexpr tile_mask all_transparent = ~tile_mask{0};

// The transparent pixels of tile `t`; none where `tile_masks` is empty, as it is for a picture
// whose every pixel is opaque.
constexpr tile_mask mask_at(std::span<const tile_mask> tile_masks, std::size_t t) {
    return tile_masks.empty() ? 0 : tile_masks[t];
}

// Whether the pixel at `offset` of tile `t` is transparent.
constexpr bool is_clear_at(std::span<const tile_mask> tile_masks, std::size_t t,
                           std::size_t offset) {
    return ((mask_at(tile_masks, t) >> offset) & 1) != 0;
}

// The palette slot of each pixel of one tile, in tile_pixels order.
using tile_indices = std::array<std::uint8_t, 64>;

// One palette: pal_slots colors, slot 0 first. A palette_set holds one per group, in group order.
using palette = std::vector<color6>;

// The group of each tile, and the palette of each group.
struct group_palettes {
    std::vector<std::uint8_t> tile_groups;
    std::vector<palette> palette_set;
};

// A converted picture: its groups and palettes, and the slot of every pixel in its tile's
// palette.
struct converted_tiles {
    group_palettes groups;
    std::vector<tile_indices> index_tiles;
};

inline constexpr int tile_size = 8;
inline constexpr int pixels_per_tile = tile_size * tile_size;

// A mirroring: bit 0 left-right, bit 1 top-bottom. Mirrorings are their own inverse and combine
// by exclusive or. Where a stored tile (or frame) may show others mirrored, the mirrorings are
// tried in their order, none first, so that every writer and the tile budget find the same one.
using flip = std::uint8_t;
inline constexpr flip flip_count = 4;

// The offset that shows the pixel at `offset` of a block of width x height pixels (a tile, or a
// frame of tiles) mirrored by `f`.
constexpr std::size_t flipped_offset(std::size_t offset, flip f, std::size_t width = tile_size,
                                     std::size_t height = tile_size) {
    const std::size_t x = offset % width, y = offset / width;
    return ((f & 2) != 0 ? height - 1 - y : y) * width + ((f & 1) != 0 ? width - 1 - x : x);
}

// A mirroring as the GBA's text map entries and object attributes mark it (the frame table
// keeps them in the same place): left-right in bit 10, top-bottom in bit 11.
constexpr std::uint32_t flip_bits(flip f) {
    return ((f & 1) != 0 ? 1u << 10 : 0u) | ((f & 2) != 0 ? 1u << 11 : 0u);
}

// A tile's slots as some map entry shows them and, last, the group it may share with (0 where
// every group may share): what -d and the tile budget find equal tiles by.
using tile_key = std::array<std::uint8_t, pixels_per_tile + 1>;

// The key of `tile` as a map entry mirrored by `f` shows it, to be shared within `share_group`.
inline tile_key flipped_key(const tile_indices& tile, std::uint8_t share_group, flip f) {
    tile_key key;
    for (std::size_t o = 0; o < pixels_per_tile; ++o) key[o] = tile[flipped_offset(o, f)];
    key.back() = share_group;
    return key;
}

struct tile_key_hash {
    std::size_t operator()(const tile_key& key) const {
        std::uint64_t h = key.back();
        for (std::size_t i = 0; i < pixels_per_tile; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, key.data() + i, 8);
            h = (h ^ word) * 0x9E3779B97F4A7C15ull; // a 64-bit odd constant of well-spread bits
            h ^= h >> 29;
        }
        return static_cast<std::size_t>(h);
    }
};

// What the GBA's video hardware can address. A text background's map entry names its tile in 10
// bits and, in the 4-bit layout, its palette bank in 4 of the 16 banks; an affine background's
// entry is one byte; an object's attribute 2 numbers the 1024 tiles of 32 bytes in the 32 KB of
// object video memory. A text background is at most 64x64 tiles (512x512 pixels), an affine one
// 128x128 (1024x1024).
inline constexpr std::size_t map_tile_limit = 1024;
inline constexpr std::int32_t gba_banks = 16;
inline constexpr std::size_t affine_tile_limit = 256;
inline constexpr std::size_t object_tile_limit = 1024;
inline constexpr std::int32_t text_bg_most_tiles = 64;
inline constexpr std::int32_t affine_bg_most_tiles = 128;

// A color as the GBA stores it: red in bits 0-4, green in 5-9, blue in 10-14, each level the
// 6-bit one without its low bit.
constexpr std::uint16_t gba_color(color6 c) {
    return static_cast<std::uint16_t>(((c.blue >> 1) << 10) | ((c.green >> 1) << 5) | (c.red >> 1));
}

// A 6-bit color as one number of 18 bits: blue in bits 0-5, green in 6-11, red in 12-17.
inline constexpr std::size_t color_numbers = std::size_t{1} << 18;
constexpr std::uint32_t color_number(color6 c) {
    return c.blue | c.green << 6 | static_cast<std::uint32_t>(c.red) << 12;
}

// The squared distance of two colors, level by level.
constexpr std::int32_t squared_distance(color6 a, color6 b) {
    const std::int32_t db = std::int32_t{a.blue} - b.blue;
    const std::int32_t dg = std::int32_t{a.green} - b.green;
    const std::int32_t dr = std::int32_t{a.red} - b.red;
    return db * db + dg * dg + dr * dr;
}

// Slot 0 of every palette in the 15 + 1 layout (pal_size 0): magenta, never chosen by the ditherer.
inline constexpr color6 transparent_color{63, 0, 63};

// Every palette of a run must fit into one 256-entry color table.
inline constexpr int color_table_entries = 256;

// Entries per palette in the outputs: the GBA's 16 when pal_size is 0.
constexpr int slots_for_pal_size(int pal_size) { return pal_size == 0 ? 16 : pal_size; }

// Colors reduced per palette: 15 when pal_size is 0, since slot 0 is transparent.
constexpr int colors_for_pal_size(int pal_size) { return pal_size == 0 ? 15 : pal_size; }

// The first slot that the reducer fills and the ditherer may choose.
constexpr int first_color_slot(int pal_size) { return pal_size == 0 ? 1 : 0; }

// The bits of each level that the GBA shows: 5 of the program's 6.
inline constexpr int gba_color_bits = 5;

// A 6-bit level as a console of `bits` bits a channel (3, 4 or 5) stores and shows it: its top
// bits.
constexpr std::uint8_t cut_level(std::uint8_t level6, int bits) {
    return static_cast<std::uint8_t>(level6 >> (6 - bits));
}

// The 6-bit level that stands for a console's level `shown` of `bits` bits. With 5 bits it is
// the lower of the two 6-bit levels (even), as the GBA's refinement has always taken them. With
// fewer bits a console's step spans 4 or 8 levels, and its lowest one lies far from what the
// console shows: the bits are repeated below, as the emulators widen them (3 bits: 9 times the
// level, 0 to 63; 4 bits: 4 times it and a quarter), so that 6-bit errors are the console's.
constexpr std::uint8_t level_of_step(int shown, int bits) {
    if (bits >= gba_color_bits) return static_cast<std::uint8_t>(shown << (6 - bits));
    return static_cast<std::uint8_t>(shown << (6 - bits) | shown >> (2 * bits - 6));
}

namespace level_detail {
// By 6-bit level, the console level whose step's level lies nearest, the lower on a tie.
constexpr std::array<std::uint8_t, 64> list_nearest_levels(int bits) {
    std::array<std::uint8_t, 64> nearest{};
    for (int level = 0; level < 64; ++level)
        for (int v = 1; v < 1 << bits; ++v) {
            const int to = level_of_step(v, bits) - level;
            const int from = level_of_step(nearest[static_cast<std::size_t>(level)], bits) - level;
            if (to * to < from * from)
                nearest[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(v);
        }
    return nearest;
}
inline constexpr std::array<std::uint8_t, 64> nearest_of_3_bits = list_nearest_levels(3);
inline constexpr std::array<std::uint8_t, 64> nearest_of_4_bits = list_nearest_levels(4);
} // namespace level_detail

// The level of a console of `bits` bits a channel that shows a 6-bit level best: with 5 bits its
// top 5 (the GBA's two 6-bit levels of one 5-bit level), with fewer the one whose step's level
// lies nearest (a 6-bit 7 is the 3-bit 1, shown as 9, where its top bits alone would say 0).
// What a picture's pixel is to a console of fewer bits; a palette color on the console's levels
// (level_of_step) is the level that cut_level gives.
constexpr std::uint8_t console_level(std::uint8_t level6, int bits) {
    if (bits >= gba_color_bits) return cut_level(level6, bits);
    return (bits == 3 ? level_detail::nearest_of_3_bits
                      : level_detail::nearest_of_4_bits)[level6 & 63];
}

// The level of the console's step that shows `level6` best.
constexpr std::uint8_t snap_level(std::uint8_t level6, int bits) {
    return level_of_step(console_level(level6, bits), bits);
}

constexpr color6 snap_color(color6 c, int bits) {
    return {snap_level(c.blue, bits), snap_level(c.green, bits), snap_level(c.red, bits)};
}

// How the slots of every palette are used: `slots` entries, colors from slot `first_color` on.
// With first_color 1, slot 0 is kept for transparent pixels: it holds transparent_color and no
// opaque pixel is given it. A pal_size alone stands for its plain layout (slot 0 kept only
// with pal_size 0); with transparency every pal_size keeps it. The console shows `color_bits`
// of each level (the GBA 5), and either draws slot 0 of every palette or, as the GBA, shows what
// lies behind there: the backdrop, the first palette's slot 0.
struct palette_layout {
    int slots = 16;
    int first_color = 1;
    int color_bits = gba_color_bits;
    bool draws_slot_zero = false;

    constexpr palette_layout() = default;
    constexpr palette_layout(int pal_size) // implicit: a pal_size names its layout
        : slots(slots_for_pal_size(pal_size)), first_color(first_color_slot(pal_size)) {}
    constexpr palette_layout(int pal_size, bool transparency) : palette_layout(pal_size) {
        if (transparency) first_color = 1;
    }
    constexpr int colors() const { return slots - first_color; }
};

// Whether the GBA shows slot 0 of every palette as one color, the backdrop (palette 0's slot 0):
// in the 4-bit layouts whose slot 0 holds a color. A 4-bit tile draws no pixel of slot 0, and
// where no layer lies behind, the backdrop shows there. A console that draws slot 0 shows each
// palette's own.
constexpr bool shows_backdrop_in_slot_zero(palette_layout layout) {
    return layout.first_color == 0 && layout.slots <= 16 && !layout.draws_slot_zero;
}

// Whether the palettes share one color in slot 0, the backdrop: where the GBA shows it in every
// slot 0 and there is more than one palette. Steps that move that color move it in all palettes
// at once, judged on all their tiles.
constexpr bool shares_backdrop(palette_layout layout, std::size_t pal_cnt) {
    return shows_backdrop_in_slot_zero(layout) && pal_cnt > 1;
}

// Where a conversion's output lies among the GBA's layers, which share its 16 palette banks and
// its video memory: the driver fills it from the command line and the picture, and hands it to
// every stage that needs it.
struct layer_settings {
    int first_palette = 0; // the number of the first palette: the map's bank bits, the preview
    int first_tile = 0;    // the number of the first tile in the map
    std::optional<std::uint32_t> transparent_key; // 0xRRGGBB: pixels of this color are clear
    bool transparency = false; // slot 0 of every palette is kept for transparent pixels
};

// The processor cores this process may run on that no other thread keeps busy at this moment,
// at least 1: how many threads can work at once. A build runs beside its compilers, and a
// thread more than the machine can give only waits for the others.
std::size_t count_usable_cores();

// Of `allowed` cores out of the machine's `online`, those left when `others_running` threads
// run somewhere on the machine, at least 1.
std::size_t cores_left_for(std::size_t allowed, std::size_t online, std::size_t others_running);

} // namespace vardel
