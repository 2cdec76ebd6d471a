// Each array of the GBA data compressed on its own, in the format asked for it.
#include "encode/encode.h"

namespace vardel {

std::vector<std::uint8_t> compress_array(std::span<const std::uint8_t> data, compression c) {
    switch (c) {
    case compression::lz77:
        return compress_lz77(data);
    case compression::rle:
        return compress_rle(data);
    case compression::huffman: {
        std::vector<std::uint8_t> eight = compress_huffman(data, 8);
        std::vector<std::uint8_t> four = compress_huffman(data, 4);
        return four.size() < eight.size() ? four : eight;
    }
    case compression::none:
        break;
    }
    return {data.begin(), data.end()};
}

gba_data compress_gba_arrays(gba_data data, const array_compression& c) {
    data.raw.gfx = compress_array(data.raw.gfx, c.tiles);
    if (!data.layout.sprites) data.raw.map = compress_array(data.raw.map, c.map);
    data.raw.pal = compress_array(data.raw.pal, c.pal);
    data.layout.arrays = c;
    return data;
}

} // namespace vardel
