// Indexed pictures kept as drawn: one bank an object, the pixels of other banks moved to the slot
// of their color.
#include "indexed/indexed.h"

#include <array>

namespace vardel {
namespace {

// The squared distance of two 15-bit colors over their three 5-bit channels, from 0 to 3 * 31 * 31
// = 2883. For 0x001F and 0x0000 it is 961.
int distance(std::uint16_t a, std::uint16_t b) {
    int d = 0;
    for (int shift = 0; shift < 15; shift += 5) {
        const int v = ((a >> shift) & 31) - ((b >> shift) & 31);
        d += v * v;
    }
    return d;
}

// The color table seen as banks, for the length of one settle_bank call: it copies neither the
// colors nor the split, so both must outlive it.
struct bank_view {
    std::span<const std::uint16_t> colors;
    const bank_split& split;

    // Entries past the end of the table read as 0, black, so a short palette is allowed, and a
    // black pixel can match a slot beyond its end.
    std::uint16_t color_at(int index) const {
        return static_cast<std::size_t>(index) < colors.size()
                   ? colors[static_cast<std::size_t>(index)]
                   : std::uint16_t{0};
    }
    bool is_clear(std::uint8_t v) const { return split.clear_slot0 && v % split.bank_size == 0; }
    int first_slot() const { return split.clear_slot0 ? 1 : 0; }

    // The slot of `bank` that shows `color`: `own` when it does, else the first; -1 for none.
    int slot_showing(int bank, std::uint16_t color, int own) const {
        const int base = bank * split.bank_size;
        // The pixel's own slot is tried first, so banks that repeat a color keep the drawn slot
        // numbers. A transparent slot is never offered.
        if (own >= first_slot() && color_at(base + own) == color) return own;
        for (int slot = first_slot(); slot < split.bank_size; ++slot)
            if (color_at(base + slot) == color) return slot;
        return -1;
    }

    // The lowest slot wins among equally near ones, as only a smaller distance replaces the best;
    // -1 marks that none has been measured yet.
    int nearest_slot(int bank, std::uint16_t color) const {
        int best = first_slot(), best_distance = -1;
        for (int slot = first_slot(); slot < split.bank_size; ++slot) {
            const int d = distance(color_at(bank * split.bank_size + slot), color);
            if (best_distance < 0 || d < best_distance) {
                best = slot;
                best_distance = d;
            }
        }
        return best;
    }
};

} // namespace

int settle_bank(std::span<std::uint8_t> pixels, std::span<const std::uint16_t> colors,
                const bank_split& split, bank_counts& counts) {
    const bank_view view{colors, split};
    // Counts the visible pixels by the bank they are drawn in. An index is at most 255, so 256
    // counters suffice for any bank size.
    std::array<int, 256> drawn{};
    int banks_drawn = 0, only = 0;
    for (const std::uint8_t v : pixels) {
        if (view.is_clear(v)) continue;
        const int bank = v / split.bank_size;
        if (drawn[static_cast<std::size_t>(bank)]++ == 0) {
            ++banks_drawn;
            only = bank;
        }
    }
    // An object with only transparent pixels belongs to no bank and gets 0.
    if (banks_drawn == 0) return 0;
    // Nothing needs to move here, so the pixels stay as they are and nothing is counted. A single
    // bank past the usable ones goes on to the search below.
    if (banks_drawn == 1 && only < split.banks) return only;
    int best = 0, best_misses = -1;
    for (int bank = 0; bank < split.banks; ++bank) {
        // A miss is a visible pixel from another bank whose exact color no slot of this one shows.
        int misses = 0;
        for (const std::uint8_t v : pixels)
            if (!view.is_clear(v) && v / split.bank_size != bank &&
                view.slot_showing(bank, view.color_at(v), v % split.bank_size) < 0)
                ++misses;
        // Fewest misses win, then the most pixels drawn in the bank. On a full tie the earlier,
        // lower bank stays, because both comparisons are strict.
        if (best_misses < 0 || misses < best_misses ||
            (misses == best_misses &&
             drawn[static_cast<std::size_t>(bank)] > drawn[static_cast<std::size_t>(best)])) {
            best = bank;
            best_misses = misses;
        }
    }
    ++counts.mixed;
    for (std::uint8_t& v : pixels) {
        // Transparent pixels keep their old index, which may still name another bank, so callers
        // must judge the bank by visible pixels or by the value returned.
        if (view.is_clear(v) || v / split.bank_size == best) continue;
        const std::uint16_t color = view.color_at(v);
        int slot = view.slot_showing(best, color, v % split.bank_size);
        if (slot < 0) {
            ++counts.nearest_pixels;
            slot = view.nearest_slot(best, color);
        }
        // With banks of 16, index 37 is bank 2, slot 5. Moved to bank 1 it becomes 16 + 5 = 21 if
        // slot 5 there shows its color, else 16 plus the slot found.
        v = static_cast<std::uint8_t>(best * split.bank_size + slot);
    }
    return best;
}

converted_tiles keep_picture_indices(const indexed_bitmap& picture, std::int32_t tiles_x,
                                     std::int32_t tiles_y, int pal_cnt, palette_layout layout,
                                     bank_counts& counts) {
    std::vector<std::uint16_t> colors;
    for (const color8& c : picture.palette) colors.push_back(gba_color_of(c));
    const bank_split split{layout.slots, pal_cnt, layout.first_color == 1};
    converted_tiles result;
    result.groups.palette_set.assign(static_cast<std::size_t>(pal_cnt),
                                     palette(static_cast<std::size_t>(layout.slots)));
    // Fills every palette in full; entries the picture lacks take a default color8. The shift by 2
    // brings 8-bit channels down to 6 bits, 255 to 63.
    for (int g = 0; g < pal_cnt; ++g)
        for (int slot = 0; slot < layout.slots; ++slot) {
            const auto entry = static_cast<std::size_t>(g * layout.slots + slot);
            const color8 c = entry < picture.palette.size() ? picture.palette[entry] : color8{};
            result.groups.palette_set[static_cast<std::size_t>(g)][static_cast<std::size_t>(slot)] =
                {static_cast<std::uint8_t>(c.blue >> 2), static_cast<std::uint8_t>(c.green >> 2),
                 static_cast<std::uint8_t>(c.red >> 2)};
        }
    for (std::int32_t ty = 0; ty < tiles_y; ++ty)
        for (std::int32_t tx = 0; tx < tiles_x; ++tx) {
            // A copy, since settle_bank rewrites its pixels and the picture must stay as it is.
            // The picture must cover tiles_x by tiles_y whole tiles, as the indices are read
            // without a bounds check.
            std::array<std::uint8_t, pixels_per_tile> pixels;
            for (int y = 0; y < tile_size; ++y)
                for (int x = 0; x < tile_size; ++x)
                    pixels[static_cast<std::size_t>(y * tile_size + x)] =
                        picture.indices[static_cast<std::size_t>(ty * tile_size + y) *
                                            static_cast<std::size_t>(picture.width) +
                                        static_cast<std::size_t>(tx * tile_size + x)];
            const int group = settle_bank(pixels, colors, split, counts);
            tile_indices slots;
            // The bank is now held by the group, so only the slot is kept. Transparent pixels left
            // in another bank come out as 0 too.
            for (std::size_t i = 0; i < pixels.size(); ++i)
                slots[i] = static_cast<std::uint8_t>(pixels[i] % layout.slots);
            result.groups.tile_groups.push_back(static_cast<std::uint8_t>(group));
            result.index_tiles.push_back(slots);
        }
    return result;
}

} // namespace vardel
