// Raw data with each distinct tile stored once: equal and mirrored tiles share graphics through
// the flip bits of the map.
#include "common/little_endian.h"
#include "raw/raw.h"

#include <unordered_map>

namespace vardel {
namespace {

using kept_tiles = std::unordered_map<tile_key, std::uint32_t, tile_key_hash>;

constexpr std::uint32_t not_kept = 0xFFFFFFFF;

// The map entry (kept number and flip bits) that shows `tile` from a kept one, or not_kept.
// Kept tiles differ under every flip, so at most one of them can match; of its flips that match
// (several for a symmetric tile) the first in this order wins.
std::uint32_t find_kept(const kept_tiles& kept, const tile_indices& tile,
                        std::uint8_t share_group) {
    // Mirroring is its own inverse: the tile equals kept tile K mirrored when K equals the tile
    // mirrored the same way.
    for (flip f = 0; f < flip_count; ++f) {
        const auto found = kept.find(flipped_key(tile, share_group, f));
        if (found != kept.end()) return found->second | flip_bits(f);
    }
    return not_kept;
}

// The map of one picture, keeping the tiles that `kept` does not hold yet.
std::vector<std::uint8_t> map_picture(const converted_tiles& picture, int pal_slots,
                                      const layer_settings& layers, kept_tiles& kept,
                                      std::vector<std::uint8_t>& gfx) {
    const bool four_bits = uses_4bpp(pal_slots);
    std::vector<std::uint8_t> map;
    map.reserve(picture.index_tiles.size() * 2);
    for (std::size_t t = 0; t < picture.index_tiles.size(); ++t) {
        const tile_indices& tile = picture.index_tiles[t];
        // The 8-bit layout's map cannot pick a palette, so a tile shares only within its group.
        const std::uint8_t share_group = four_bits ? 0 : picture.groups.tile_groups[t];
        std::uint32_t entry = find_kept(kept, tile, share_group);
        if (entry == not_kept) {
            entry = static_cast<std::uint32_t>(kept.size());
            kept.emplace(flipped_key(tile, share_group, 0), entry);
            append_tile_bytes(gfx, tile, pal_slots);
        }
        entry += static_cast<std::uint32_t>(layers.first_tile);
        if (four_bits) entry |= bank_bits(picture.groups.tile_groups[t], layers);
        write_le(map, entry, 2);
    }
    return map;
}

// In the 4-bit layout a palette bank has 16 entries, whatever pal_slots is.
std::vector<std::uint8_t> encode_banks(std::span<const palette> palette_set, int pal_slots) {
    return encode_palettes(palette_set, pal_slots, uses_4bpp(pal_slots) ? 16 : pal_slots);
}

} // namespace

deduplicated_raw encode_deduplicated(const converted_tiles& picture, int pal_slots,
                                     const layer_settings& layers) {
    kept_tiles kept;
    kept.reserve(picture.index_tiles.size());
    deduplicated_raw result;
    result.raw.map = map_picture(picture, pal_slots, layers, kept, result.raw.gfx);
    result.kept_tiles = kept.size();
    result.raw.pal = encode_banks(picture.groups.palette_set, pal_slots);
    return result;
}

shared_raw encode_shared_tiles(std::span<const converted_tiles> pictures, int pal_slots,
                               const layer_settings& layers) {
    kept_tiles kept;
    shared_raw result;
    for (const converted_tiles& picture : pictures)
        result.maps.push_back(map_picture(picture, pal_slots, layers, kept, result.gfx));
    result.kept_tiles = kept.size();
    if (!pictures.empty()) result.pal = encode_banks(pictures[0].groups.palette_set, pal_slots);
    return result;
}

} // namespace vardel
