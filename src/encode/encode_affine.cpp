// Tiles for an affine background: a byte per pixel into the one 256-color palette.
#include "encode/encode.h"

#include <string_view>
#include <unordered_map>

namespace vardel {

gba_data encode_affine(const converted_tiles& picture, int pal_slots, std::int32_t tiles_x,
                       std::int32_t tiles_y, bool deduplicate, const layer_settings& layers) {
    const std::span<const tile_indices> index_tiles = picture.index_tiles;
    const std::span<const std::uint8_t> tile_groups = picture.groups.tile_groups;
    const std::span<const palette> palette_set = picture.groups.palette_set;
    gba_data data;
    raw_data& raw = data.raw;
    raw.gfx.reserve(index_tiles.size() * pixels_per_tile);
    raw.map.reserve(index_tiles.size());
    // Kept tiles by their bytes, which stay in place in gfx: it is reserved in full above.
    std::unordered_map<std::string_view, std::uint32_t> kept;
    std::uint32_t tile_count = 0;
    for (std::size_t t = 0; t < index_tiles.size(); ++t) {
        const std::size_t start = raw.gfx.size();
        // The palettes lie one after the other in the 256 entries, group g from g * pal_slots.
        const int base = (layers.first_palette + tile_groups[t]) * pal_slots;
        for (const std::uint8_t slot : index_tiles[t])
            raw.gfx.push_back(
                layers.transparency && slot == 0 ? 0 : static_cast<std::uint8_t>(base + slot));
        std::uint32_t number = tile_count;
        if (deduplicate) {
            const std::string_view bytes(reinterpret_cast<const char*>(raw.gfx.data() + start),
                                         pixels_per_tile);
            const auto [found, added] = kept.emplace(bytes, tile_count);
            number = found->second;
            if (!added) raw.gfx.resize(start);
        }
        if (number == tile_count) ++tile_count;
        raw.map.push_back(static_cast<std::uint8_t>(layers.first_tile + number));
    }
    data.layout = {.tile_count = tile_count,
                   .bits_per_pixel = 8,
                   .map_width = tiles_x,
                   .map_height = tiles_y,
                   .affine = true,
                   .pal_count = static_cast<std::int32_t>(palette_set.size()),
                   .pal_entries = pal_slots};
    raw.pal = encode_palettes(palette_set, pal_slots, pal_slots);
    return data;
}

} // namespace vardel
