// Each array of the GBA data compressed on its own, in the format asked for it.
#include "encode/encode.h"

#include <vector>

namespace vardel {

// Turns a textual choice of formats into per-array settings and applies them to the tile, map and
// palette bytes. The parser yields an array_compression, or nullopt for text it rejects;
// compress_gba_arrays takes such a value, runs each array through compress_array and stores the
// settings in the layout beside the results. With no compression the bytes are copied unchanged.
std::vector<std::uint8_t> compress_array(std::span<const std::uint8_t> data, compression c) {
    switch (c) {
    case compression::lz77:
        return compress_lz77(data);
    case compression::rle:
        return compress_rle(data);
    case compression::huffman: {
        std::vector<std::uint8_t> eight = compress_huffman(data, 8);
        std::vector<std::uint8_t> four = compress_huffman(data, 4);
        // Which symbol width packs better depends on the data, so both are tried; a tie keeps the
        // 8-bit result.
        return four.size() < eight.size() ? four : eight;
    }
    case compression::none:
        break;
    }
    return {data.begin(), data.end()};
}

gba_data compress_gba_arrays(gba_data data, const array_compression& c) {
    data.raw.gfx = compress_array(data.raw.gfx, c.tiles);
    // With sprites set, the map bytes stay as they came, whatever c.map asks.
    if (!data.layout.sprites) data.raw.map = compress_array(data.raw.map, c.map);
    data.raw.pal = compress_array(data.raw.pal, c.pal);
    data.layout.arrays = c;
    return data;
}

namespace {

std::optional<compression> parse_compression(std::string_view name) {
    if (name == "lz77") return compression::lz77;
    if (name == "rle") return compression::rle;
    if (name == "huffman") return compression::huffman;
    if (name == "none") return compression::none;
    return std::nullopt;
}

} // namespace

std::optional<array_compression> parse_array_compression(std::string_view value) {
    std::vector<std::string_view> items;
    for (std::size_t at = 0;;) {
        const std::size_t comma = value.find(',', at);
        // On the last item comma is npos, and substr clamps the huge count to the end. Empty text
        // still gives one empty item, which parse_compression rejects.
        items.push_back(value.substr(at, comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    array_compression c;
    if (items.size() == 1 && items[0].find(':') == std::string_view::npos) {
        const std::optional<compression> both = parse_compression(items[0]);
        if (!both || *both == compression::none) return std::nullopt;
        // A lone name leaves the palette at its default: "lz77" sets tiles and map only.
        c.tiles = c.map = *both;
        return c;
    }
    // Keeps arrays[i] below within its three entries.
    if (items.size() > 3) return std::nullopt;
    compression* arrays[] = {&c.tiles, &c.map, &c.pal};
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string_view item = items[i];
        // Without a prefix, position decides: in "pal:rle,lz77" the second item sets the map.
        compression* target = arrays[i];
        if (const std::size_t colon = item.find(':'); colon != std::string_view::npos) {
            const std::string_view array = item.substr(0, colon);
            target = array == "tiles" ? &c.tiles
                     : array == "map" ? &c.map
                     : array == "pal" ? &c.pal
                                      : nullptr;
            item = item.substr(colon + 1);
        }
        const std::optional<compression> how = parse_compression(item);
        if (target == nullptr || !how) return std::nullopt;
        *target = *how;
    }
    return c;
}

} // namespace vardel
