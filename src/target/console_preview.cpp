// What a console shows of a converted picture, as a bitmap.
#include "bitmap/bitmap.h"
#include "target/target.h"

namespace vardel {
namespace {

// Cuts each level to the console's bits before widening it, so the preview shows the precision
// that is lost. Blue ends in the low byte, red in bits 16-23.
std::uint32_t shown_color(const console_rules& rules, color6 c) {
    const auto widen = [&](std::uint8_t level) {
        return std::uint32_t{widen_console_level(rules, cut_level(level, rules.color_bits))};
    };
    return widen(c.blue) | widen(c.green) << 8 | widen(c.red) << 16;
}

} // namespace

std::vector<std::uint8_t> encode_console_preview(const console_rules& rules,
                                                 const converted_tiles& picture,
                                                 std::int32_t tiles_x, std::int32_t tiles_y,
                                                 int slots, int first_palette) {
    const std::span<const palette> palette_set = picture.groups.palette_set;
    const auto stride = static_cast<std::size_t>(slots);
    // Entries before the first palette stay 0, so that table positions match the console's palette
    // numbers. With 16 slots and first_palette 2, slot 3 of group 1 is entry 32 + 16 + 3 = 51.
    const std::size_t first = static_cast<std::size_t>(first_palette) * stride;
    std::vector<std::uint32_t> table(first + palette_set.size() * stride, 0);
    // Reads `slots` entries from every palette, so none may be shorter.
    for (std::size_t g = 0; g < palette_set.size(); ++g)
        for (std::size_t s = 0; s < stride; ++s)
            table[first + g * stride + s] = shown_color(rules, palette_set[g][s]);
    // Where slot 0 is not drawn the backdrop shows in every palette's slot 0: the first palette's
    // slot 0, which the loaders put in the console's backdrop entry.
    if (rules.slot_zero_rule != slot_zero::drawn && !palette_set.empty())
        for (std::size_t g = 1; g < palette_set.size(); ++g)
            table[first + g * stride] = table[first];
    std::vector<std::uint32_t> bases(picture.index_tiles.size());
    for (std::size_t t = 0; t < bases.size(); ++t)
        bases[t] = static_cast<std::uint32_t>(first + picture.groups.tile_groups[t] * stride);
    // Too many entries for an indexed bitmap's color table: the slots stay as they are, and the
    // bases are passed along to find each tile's colors.
    if (table.size() > color_table_entries)
        return encode_color_bitmap(picture.index_tiles, tiles_x, tiles_y, bases, table);
    std::vector<tile_indices> entries = picture.index_tiles;
    // Slots become table entries; the size test above bounds the sums for slots below `slots`.
    for (std::size_t t = 0; t < entries.size(); ++t)
        for (std::uint8_t& e : entries[t]) e = static_cast<std::uint8_t>(bases[t] + e);
    return encode_indexed_bitmap(entries, tiles_x, tiles_y, table);
}

} // namespace vardel
