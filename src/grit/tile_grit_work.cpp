// The tiles of grit's records: cut in grit's order, settled into one palette bank each at 4 bits,
// and with a map reduced to the distinct ones after a blank tile 0.
#include "grit/grit_steps.h"
#include "indexed/indexed.h"

#include <algorithm>
#include <unordered_map>

namespace vardel {
namespace {

// Text map entry fields.
constexpr std::uint32_t index_mask = 0x3FF;
constexpr int bank_shift = 12;

struct tile_hash {
    std::size_t operator()(const grit_tile& t) const {
        std::uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
        for (const std::uint8_t v : t) h = (h ^ v) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }
};

grit_tile cut_tile(const grit_work& w, std::int32_t x0, std::int32_t y0) {
    grit_tile t;
    for (int y = 0; y < 8; ++y)
        std::copy_n(w.indices.begin() + static_cast<std::ptrdiff_t>(y0 + y) * w.width + x0, 8,
                    t.begin() + y * 8);
    return t;
}

// A block's top-left corners in the order grit stacks them: row-major over the area, or with
// screen blocks, block by block of 256x256 (row-major), each one's blocks row-major.
std::vector<std::pair<std::int32_t, std::int32_t>> list_blocks(const grit_work& w, int block_w,
                                                               int block_h, bool screenblocks) {
    std::vector<std::pair<std::int32_t, std::int32_t>> corners;
    const std::int32_t big_w = screenblocks ? 256 : w.width;
    const std::int32_t big_h = screenblocks ? 256 : w.height;
    for (std::int32_t by = 0; by < w.height; by += big_h)
        for (std::int32_t bx = 0; bx < w.width; bx += big_w)
            for (std::int32_t y = 0; y < big_h; y += block_h)
                for (std::int32_t x = 0; x < big_w; x += block_w)
                    corners.emplace_back(bx + x, by + y);
    return corners;
}

// The tiles of a block of w x h tiles at (x0, y0), row-major.
std::vector<grit_tile> cut_block(const grit_work& w, std::int32_t x0, std::int32_t y0, int tiles_w,
                                 int tiles_h) {
    std::vector<grit_tile> tiles;
    for (int ty = 0; ty < tiles_h; ++ty)
        for (int tx = 0; tx < tiles_w; ++tx) tiles.push_back(cut_tile(w, x0 + tx * 8, y0 + ty * 8));
    return tiles;
}

// The work palette as the GBA shows it.
std::vector<std::uint16_t> list_colors(const grit_work& w) {
    std::vector<std::uint16_t> colors;
    for (const color8& c : w.palette) colors.push_back(gba_color_of(c));
    return colors;
}

// The object's pixels in one bank of 16, slot 0 transparent in each.
void settle_object(std::span<grit_tile> unit, std::span<const std::uint16_t> colors,
                   bank_counts& counts) {
    std::vector<std::uint8_t> pixels;
    for (const grit_tile& t : unit) pixels.insert(pixels.end(), t.begin(), t.end());
    settle_bank(pixels, colors, {16, 16, true}, counts);
    for (std::size_t i = 0; i < unit.size(); ++i)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(i * 64), 64, unit[i].begin());
}

grit_tile flipped(const grit_tile& t, flip f) {
    grit_tile out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = t[flipped_offset(i, f)];
    return out;
}

// A tile set that finds the tiles equal to one given, as the reduction compares them.
struct tile_set {
    bool reduce = true;
    bool flips = true;
    bool banks = false; // compare the low nibbles alone
    std::vector<grit_tile> tiles;
    std::unordered_map<grit_tile, std::uint32_t, tile_hash> first_of;

    grit_tile key_of(const grit_tile& t) const {
        if (!banks) return t;
        grit_tile k;
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = t[i] & 15;
        return k;
    }

    // The number of the tile, and how it is shown mirrored; a new tile is added.
    std::pair<std::uint32_t, flip> place(const grit_tile& t) {
        if (reduce) {
            const grit_tile key = key_of(t);
            if (const auto found = first_of.find(key); found != first_of.end())
                return {found->second, 0};
            if (flips)
                for (const flip f : {flip{1}, flip{3}, flip{2}}) // h, then both, then v
                    if (const auto found = first_of.find(flipped(key, f)); found != first_of.end())
                        return {found->second, f};
            first_of.emplace(key, static_cast<std::uint32_t>(tiles.size()));
        }
        tiles.push_back(t);
        return {static_cast<std::uint32_t>(tiles.size() - 1), 0};
    }
};

tile_set start_tile_set(const grit_settings& s, int bpp) {
    tile_set set{s.reduce_tiles,
                 s.reduce_flips && s.layout != grit_map_layout::affine,
                 s.reduce_banks && bpp == 4,
                 {},
                 {}};
    set.place(grit_tile{}); // tile 0: blank, always
    return set;
}

// The bank of a settled tile: that of its drawn pixels.
int bank_of(const grit_tile& t) {
    for (const std::uint8_t v : t)
        if ((v & 15) != 0) return v >> 4;
    return 0;
}

std::uint16_t text_entry(const grit_settings& s, int bpp, const grit_tile& t, std::uint32_t index,
                         flip f) {
    std::uint32_t entry = (index & index_mask) | flip_bits(f);
    if (bpp == 4 && !s.map_bank_forced)
        entry |= static_cast<std::uint32_t>(bank_of(t)) << bank_shift;
    return static_cast<std::uint16_t>(entry + s.map_base);
}

// Places each tile in the set and appends its map entry.
void map_tiles(const grit_settings& s, const grit_work& w, std::span<const grit_tile> tiles,
               tile_set& set, grit_tiling& result) {
    for (const grit_tile& t : tiles) {
        const auto [index, f] = set.place(t);
        if (s.layout == grit_map_layout::affine)
            result.affine_map.push_back(static_cast<std::uint8_t>(index));
        else
            result.map.push_back(text_entry(s, w.bpp, t, index, f));
    }
}

// The tiles of a block at `corner`, each pixel of a 4-bit picture settled into one bank: of
// the whole block when it is one `object`, else of each tile.
std::vector<grit_tile> cut_settled(const grit_work& w, std::span<const std::uint16_t> colors,
                                   std::pair<std::int32_t, std::int32_t> corner, int tiles_w,
                                   int tiles_h, bool object, grit_tiling& result) {
    std::vector<grit_tile> tiles = cut_block(w, corner.first, corner.second, tiles_w, tiles_h);
    if (w.bpp != 4) return tiles;
    bank_counts counts;
    if (object) {
        settle_object(tiles, colors, counts);
    } else {
        for (grit_tile& t : tiles) settle_object({&t, 1}, colors, counts);
    }
    result.mixed_units += counts.mixed;
    result.nearest_pixels += counts.nearest_pixels;
    return tiles;
}

grit_tiling tile_without_map(const grit_settings& s, const grit_work& w) {
    grit_tiling result;
    const std::vector<std::uint16_t> colors = list_colors(w);
    const bool meta = s.meta_width * s.meta_height > 1;
    if (s.column_major && !meta) {
        for (std::int32_t x = 0; x < w.width; x += 8)
            for (std::int32_t y = 0; y < w.height; y += 8)
                for (grit_tile& t : cut_settled(w, colors, {x, y}, 1, 1, false, result))
                    result.tiles.push_back(t);
        return result;
    }
    for (const auto& corner : list_blocks(w, 8 * s.meta_width, 8 * s.meta_height, false))
        for (grit_tile& t :
             cut_settled(w, colors, corner, s.meta_width, s.meta_height, meta, result))
            result.tiles.push_back(t);
    return result;
}

// The work's map, its tiles placed in `set` (which may hold other works' tiles already).
grit_tiling map_into(const grit_settings& s, const grit_work& w, tile_set& set) {
    grit_tiling result;
    const std::vector<std::uint16_t> colors = list_colors(w);
    const bool screenblocks = s.layout == grit_map_layout::screenblocks;
    if (s.meta_width * s.meta_height == 1) {
        for (const auto& corner : list_blocks(w, 8, 8, screenblocks))
            map_tiles(s, w, cut_settled(w, colors, corner, 1, 1, false, result), set, result);
        return result;
    }
    // Meta tiles equal as they are (no mirrors, no banks) are kept once after a blank one;
    // their tiles then go into the tile set, their entries into the meta tiles' map.
    const std::size_t per_meta = static_cast<std::size_t>(s.meta_width * s.meta_height);
    std::vector<std::vector<grit_tile>> metas{std::vector<grit_tile>(per_meta)};
    std::unordered_map<std::string, std::uint16_t> meta_numbers{
        {std::string(per_meta * 64, '\0'), 0}};
    for (const auto& corner : list_blocks(w, 8 * s.meta_width, 8 * s.meta_height, screenblocks)) {
        std::vector<grit_tile> meta =
            cut_settled(w, colors, corner, s.meta_width, s.meta_height, false, result);
        std::string key;
        for (const grit_tile& t : meta) key.append(t.begin(), t.end());
        const auto [at, added] =
            meta_numbers.emplace(key, static_cast<std::uint16_t>(metas.size()));
        if (added) metas.push_back(std::move(meta));
        result.meta_map.push_back(at->second);
    }
    for (const std::vector<grit_tile>& meta : metas) map_tiles(s, w, meta, set, result);
    return result;
}

} // namespace

grit_tiling tile_grit_work(const grit_settings& s, const grit_work& w) {
    if (!s.map) return tile_without_map(s, w);
    tile_set set = start_tile_set(s, w.bpp);
    grit_tiling result = map_into(s, w, set);
    result.tiles = std::move(set.tiles);
    return result;
}

std::vector<grit_tiling> tile_shared_works(const grit_settings& s, std::span<const grit_work> works,
                                           std::vector<grit_tile>& tiles) {
    std::vector<grit_tiling> maps;
    tile_set set = start_tile_set(s, works[0].bpp);
    for (const grit_work& w : works) maps.push_back(map_into(s, w, set));
    tiles = std::move(set.tiles);
    return maps;
}

} // namespace vardel
