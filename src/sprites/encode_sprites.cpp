// The objects' data: the frames' tiles in the 1D order, the frame table and the palette banks.
#include "bitmap/bitmap.h"
#include "common/little_endian.h"
#include "raw/raw.h"
#include "sprites/sprites.h"

#include <string>
#include <unordered_map>

namespace vardel {
namespace {

// A frame's slots as the object shows them mirrored by `f`, pixel rows from the top.
std::string frame_pixels(std::span<const tile_indices> tiles, const frame_sheet& frames, flip f) {
    const auto width = static_cast<std::size_t>(frames.shape.width);
    const auto height = static_cast<std::size_t>(frames.shape.height);
    std::string pixels(width * height, '\0');
    for (std::size_t o = 0; o < pixels.size(); ++o) {
        const std::size_t from = flipped_offset(o, f, width, height);
        const std::size_t x = from % width, y = from / width;
        const tile_indices& tile =
            tiles[(y / tile_size) * static_cast<std::size_t>(frames.tiles_wide()) + x / tile_size];
        pixels[o] = static_cast<char>(tile[(y % tile_size) * tile_size + x % tile_size]);
    }
    return pixels;
}

// A stored frame and the flip bits that show another frame with its tiles.
struct shown_frame {
    std::uint32_t stored = 0;
    std::uint32_t flips = 0;
};

using kept_frames = std::unordered_map<std::string, std::uint32_t>; // pixels: stored number

// The stored frame that shows `tiles`, if any. Mirroring is its own inverse: the frame equals
// stored frame K mirrored when K equals the frame mirrored the same way.
std::optional<shown_frame> find_kept(const kept_frames& kept, std::span<const tile_indices> tiles,
                                     const frame_sheet& frames) {
    for (flip f = 0; f < flip_count; ++f) {
        const auto found = kept.find(frame_pixels(tiles, frames, f));
        if (found != kept.end()) return shown_frame{found->second, flip_bits(f)};
    }
    return std::nullopt;
}

sprite_counts count_frames(const frame_sheet& frames) {
    const object_codes codes = object_codes_for(frames.shape);
    return {frames.frame_count(), frames.shape.width, frames.shape.height, frames.tiles_per_frame(),
            frames.frames_x,      codes.shape,        codes.size};
}

} // namespace

gba_data encode_sprites(const converted_tiles& objects, const frame_sheet& frames, int pal_slots,
                        bool deduplicate, const layer_settings& layers) {
    const std::span<const tile_indices> object_tiles = objects.index_tiles;
    const std::span<const palette> palette_set = objects.groups.palette_set;
    const bool four_bits = uses_4bpp(pal_slots);
    // An 8-bit tile takes two of attribute 2's 32-byte tile numbers.
    const std::uint32_t units_per_frame =
        static_cast<std::uint32_t>(frames.tiles_per_frame()) * (four_bits ? 1 : 2);
    kept_frames kept;
    std::uint32_t stored = 0;
    gba_data data;
    for (std::size_t f = 0; f < frames.frame_count(); ++f) {
        const std::span<const tile_indices> tiles =
            object_tiles.subspan(f * frames.tiles_per_frame(), frames.tiles_per_frame());
        std::optional<shown_frame> shown;
        if (deduplicate) shown = find_kept(kept, tiles, frames);
        if (!shown) {
            shown = shown_frame{stored++, 0};
            if (deduplicate) kept.emplace(frame_pixels(tiles, frames, 0), shown->stored);
            for (const tile_indices& tile : tiles) append_tile_bytes(data.raw.gfx, tile, pal_slots);
        }
        std::uint32_t entry =
            static_cast<std::uint32_t>(layers.first_tile) + shown->stored * units_per_frame;
        entry |= shown->flips;
        if (four_bits)
            entry |=
                static_cast<std::uint32_t>(layers.first_palette +
                                           objects.groups.tile_groups[f * frames.tiles_per_frame()])
                << frame_bank_shift;
        write_le(data.raw.map, entry, 2);
    }
    data.raw.pal = encode_palettes(palette_set, pal_slots, four_bits ? 16 : pal_slots);
    gba_layout& l = data.layout;
    l.tile_count = data.raw.gfx.size() / (four_bits ? 32 : 64);
    l.bits_per_pixel = four_bits ? 4 : 8;
    l.pal_count = static_cast<std::int32_t>(palette_set.size());
    l.pal_entries = four_bits ? 16 : pal_slots;
    l.first_bank = layers.first_palette;
    l.first_tile = static_cast<std::uint32_t>(layers.first_tile);
    l.sprites = count_frames(frames);
    return data;
}

} // namespace vardel
