// The arrays grit writes for a source: graphics (tiles or bitmap), map, meta map and palette,
// each compressed on its own.
#include "common/little_endian.h"
#include "encode/encode.h"
#include "grit/grit_steps.h"

namespace vardel {
namespace {

// A pixel's value after -ga (non-zero pixels) or -gA (all of them), kept to the depth.
std::uint8_t offset_pixel(const grit_settings& s, std::uint8_t v, int bpp) {
    if (s.pixel_offset == 0 || (v == 0 && !s.offset_zeros)) return v;
    return static_cast<std::uint8_t>((v + s.pixel_offset) & ((1 << bpp) - 1));
}

// Pixels of 1, 2 or 4 bits packed from the low bits of each byte up, as the GBA reads them;
// of 8 bits one a byte.
void append_pixels(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> pixels,
                   const grit_settings& s, int bpp) {
    const int per_byte = 8 / bpp;
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(per_byte)) {
        unsigned byte = 0;
        for (int k = 0; k < per_byte && i + static_cast<std::size_t>(k) < pixels.size(); ++k)
            byte |= static_cast<unsigned>(
                        offset_pixel(s, pixels[i + static_cast<std::size_t>(k)], bpp) &
                        ((1 << bpp) - 1))
                    << (k * bpp);
        out.push_back(static_cast<std::uint8_t>(byte));
    }
}

// A bitmap's rows, each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> encode_bitmap_rows(const grit_settings& s, const grit_work& w) {
    std::vector<std::uint8_t> out;
    const std::size_t pitch = (static_cast<std::size_t>(w.width) * w.bpp + 31) / 32 * 4;
    for (std::int32_t y = 0; y < w.height; ++y) {
        const std::size_t start = out.size();
        if (w.bpp == 16) {
            for (std::int32_t x = 0; x < w.width; ++x)
                write_le(out, w.colors[static_cast<std::size_t>(y) * w.width + x], 2);
        } else {
            append_pixels(out,
                          std::span(w.indices).subspan(static_cast<std::size_t>(y) * w.width,
                                                       static_cast<std::size_t>(w.width)),
                          s, w.bpp);
        }
        out.resize(start + pitch, 0);
    }
    return out;
}

std::vector<std::uint8_t> encode_tiles(const grit_settings& s, std::span<const grit_tile> tiles,
                                       int bpp) {
    std::vector<std::uint8_t> out;
    for (const grit_tile& tile : tiles) append_pixels(out, tile, s, bpp);
    return out;
}

std::vector<std::uint8_t> encode_entries(std::span<const std::uint16_t> entries) {
    std::vector<std::uint8_t> out;
    for (const std::uint16_t e : entries) write_le(out, e, 2);
    return out;
}

// The palette range as GBA colors, each level's low 3 bits dropped.
std::vector<std::uint8_t> encode_palette(std::span<const color8> palette, int start, int end) {
    std::vector<std::uint8_t> out;
    for (int i = start; i < end; ++i) {
        const color8 c = static_cast<std::size_t>(i) < palette.size()
                             ? palette[static_cast<std::size_t>(i)]
                             : color8{};
        write_le(out, gba_color_of(c), 2);
    }
    return out;
}

std::string refuse_tile_count(const grit_settings& s, std::size_t tiles) {
    const bool affine = s.layout == grit_map_layout::affine;
    const std::size_t limit = affine ? affine_tile_limit : map_tile_limit;
    if (tiles <= limit) return {};
    return std::string("\nToo many tiles for ") + (affine ? "an affine map: " : "a GBA map: ") +
           std::to_string(tiles) + " with the blank one, at most " + std::to_string(limit);
}

std::string_view name_of(grit_compression c) {
    switch (c) {
    case grit_compression::lz77:
        return "LZ77";
    case grit_compression::huffman:
        return "Huffman";
    case grit_compression::rle:
        return "RLE";
    default:
        return "its header";
    }
}

// Each record compressed as asked; the message when one is too large for the header's size.
std::string compress_records(std::vector<grit_record>& records) {
    for (grit_record& r : records) {
        if (r.compression != grit_compression::none && r.bytes.size() > lz77_size_limit)
            return "\nToo large for " + std::string(name_of(r.compression)) + ": " +
                   std::to_string(r.bytes.size()) + " bytes of " + r.suffix + ", at most " +
                   std::to_string(lz77_size_limit);
        // A bitmap's empty map is declared alone, never compressed.
        if (!(r.bytes.empty() && r.suffix == "Map"))
            r.bytes = compress_record(r.bytes, r.compression);
    }
    return {};
}

// Which arrays a source's own files hold: in a shared run the shared ones are left out.
struct own_arrays {
    bool gfx = true;
    bool pal = true;
};

// The records of a work whose tiles (`tiles`: the set its map numbers) are tiled already.
grit_output build_records(const grit_settings& s, const grit_work& w, const grit_tiling& tiling,
                          std::span<const grit_tile> tiles, own_arrays own) {
    grit_output out;
    grit_description& d = out.description;
    d.width = w.width;
    d.height = w.height;
    d.bpp = w.bpp;
    d.transparency_line = w.transparency_line;
    d.bitmap = s.bitmap;
    d.meta_width = s.meta_width;
    d.meta_height = s.meta_height;
    d.layout = s.layout;
    const bool sixteen = w.bpp == 16; // no palette and no map
    const bool map = s.map && !sixteen;
    d.reduced = map && (s.reduce_tiles || s.reduce_flips || s.reduce_banks);
    d.reduced_flips = s.reduce_flips;
    d.reduced_banks = s.reduce_banks;
    d.tile_count = tiles.size();
    out.mixed_units = tiling.mixed_units;
    out.nearest_pixels = tiling.nearest_pixels;
    if (own.gfx) {
        out.records.push_back({s.bitmap ? "Bitmap" : "Tiles",
                               s.bitmap ? encode_bitmap_rows(s, w) : encode_tiles(s, tiles, w.bpp),
                               s.gfx_element, s.gfx_compression});
    }
    if (map) {
        const bool meta = s.meta_width * s.meta_height > 1 && !s.bitmap;
        // A bitmap's map is declared, empty, as grit declares it.
        std::vector<std::uint8_t> entries = s.bitmap ? std::vector<std::uint8_t>{}
                                            : s.layout == grit_map_layout::affine
                                                ? tiling.affine_map
                                                : encode_entries(tiling.map);
        out.records.push_back(
            {meta ? "MetaTiles" : "Map", std::move(entries), s.map_element, s.map_compression});
        // grit leaves the meta map uncompressed whatever -mz says.
        if (meta)
            out.records.push_back({"MetaMap", encode_entries(tiling.meta_map), s.map_element,
                                   grit_compression::none});
    }
    if (own.pal && !sixteen)
        out.records.push_back({"Pal", encode_palette(w.palette, w.pal_start, w.pal_end),
                               s.pal_element, s.pal_compression});
    out.message = compress_records(out.records);
    return out;
}

} // namespace

std::vector<std::uint8_t> compress_record(std::span<const std::uint8_t> data, grit_compression c) {
    switch (c) {
    case grit_compression::none:
        return {data.begin(), data.end()};
    case grit_compression::lz77:
        // Every earlier place searched: the fewest bits, never more than grit's own parse.
        return compress_lz77_searching(data, lz77_whole_window);
    case grit_compression::rle:
        return compress_array(data, compression::rle);
    case grit_compression::huffman:
        return compress_array(data, compression::huffman);
    case grit_compression::header: {
        std::vector<std::uint8_t> out;
        write_le(out, static_cast<std::uint32_t>(data.size()) << 8, 4);
        out.insert(out.end(), data.begin(), data.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
        return out;
    }
    }
    return {};
}

grit_output make_grit_records(const grit_settings& s, const grit_work& w) {
    grit_tiling tiling;
    if (!s.bitmap) {
        tiling = tile_grit_work(s, w);
        if (s.map && w.bpp != 16)
            if (std::string message = refuse_tile_count(s, tiling.tiles.size()); !message.empty())
                return {{}, {}, 0, 0, message};
    }
    return build_records(s, w, tiling, tiling.tiles, {s.gfx, s.pal});
}

std::vector<grit_output> make_shared_records(const grit_settings& s, const prepared_works& p,
                                             grit_output& shared) {
    std::vector<grit_output> outputs;
    std::vector<grit_tiling> tilings;
    std::vector<grit_tile> tiles;
    if (s.shared_gfx) {
        tilings = tile_shared_works(s, p.works, tiles);
        if (std::string message = refuse_tile_count(s, tiles.size()); !message.empty()) {
            shared.message = message;
            return outputs;
        }
    } else {
        for (const grit_work& w : p.works) {
            tilings.push_back(s.bitmap ? grit_tiling{} : tile_grit_work(s, w));
            if (s.map)
                if (std::string m = refuse_tile_count(s, tilings.back().tiles.size()); !m.empty()) {
                    shared.message = m;
                    return outputs;
                }
        }
    }
    for (std::size_t i = 0; i < p.works.size(); ++i)
        outputs.push_back(build_records(s, p.works[i], tilings[i],
                                        s.shared_gfx ? tiles : tilings[i].tiles,
                                        {s.gfx && !s.shared_gfx, false}));
    // The shared arrays, described as grit describes them: a column of the tiles, or a 16x16
    // picture of the palette alone.
    grit_description& d = shared.description;
    d.bpp = p.works[0].bpp;
    d.width = s.shared_gfx ? 8 : 16;
    d.height = s.shared_gfx ? static_cast<std::int32_t>(8 * tiles.size()) : 16;
    d.tile_count = tiles.size();
    if (s.shared_gfx && s.gfx)
        shared.records.push_back(
            {"Tiles", encode_tiles(s, tiles, d.bpp), s.gfx_element, s.gfx_compression});
    if (s.pal)
        shared.records.push_back({"Pal", encode_palette(p.palette, p.pal_start, p.pal_end),
                                  s.pal_element, s.pal_compression});
    shared.message = compress_records(shared.records);
    for (grit_output& out : outputs)
        if (shared.message.empty()) shared.message = out.message;
    return outputs;
}

} // namespace vardel
