// What the GBA shows of a preview against the picture, by the measures --refine answers to.
#include "bitmap/bitmap.h"
#include "refine/refine.h"
#include "target/target.h"
#include "tiles/tiles.h"
#include "web/web.h"

#include <sstream>

namespace vardel {
namespace {

// The preview's color table as the GBA shows it: slot 0 of every palette is not drawn, and the
// backdrop, entry 0 of the palette memory, shows instead. 6-bit levels, as the writer widened
// them (the top two bits repeated below), so the low two bits of each byte drop.
palette shown_colors(std::span<const std::uint8_t> color_table, int pal_size, bool backdrop) {
    const int slots = slots_for_pal_size(pal_size);
    palette colors(color_table_entries);
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = {static_cast<std::uint8_t>(color_table[4 * i] >> 2),
                     static_cast<std::uint8_t>(color_table[4 * i + 1] >> 2),
                     static_cast<std::uint8_t>(color_table[4 * i + 2] >> 2)};
    if (backdrop)
        for (std::size_t i = 0; i < colors.size(); i += static_cast<std::size_t>(slots))
            colors[i] = colors[0];
    return colors;
}

// Every pixel's byte of the 8-bit preview, tile by tile as the tiles are cut.
std::vector<tile_indices> preview_tiles(const bitmap& preview, std::int32_t tiles_x,
                                        std::int32_t tiles_y) {
    const std::uint64_t stride = row_stride_for(preview.info_header.biWidth, 8);
    const auto height = static_cast<std::uint64_t>(preview.info_header.biHeight);
    std::vector<tile_indices> tiles(static_cast<std::size_t>(tiles_x) *
                                    static_cast<std::size_t>(tiles_y));
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const std::uint64_t tx = t % static_cast<std::size_t>(tiles_x);
        const std::uint64_t ty = t / static_cast<std::size_t>(tiles_x);
        for (int r = 0; r < tile_size; ++r) {
            const std::uint8_t* row =
                preview.pixels.data() + (height - 1 - (ty * tile_size + r)) * stride;
            for (int c = 0; c < tile_size; ++c)
                tiles[t][tile_size * r + c] = row[tx * tile_size + c];
        }
    }
    return tiles;
}

} // namespace

std::optional<shown_quality> measure_shown_picture(const std::string& in_file,
                                                   const std::string& preview_file, int pal_size,
                                                   std::optional<std::uint32_t> transparent_key,
                                                   const std::string& target,
                                                   std::string& messages) {
    const console_rules* rules = find_console(target.empty() ? "gba" : target);
    if (rules == nullptr) {
        messages = "\nNo such console: " + target;
        return std::nullopt;
    }
    // The GBA and the DS draw no pixel of slot 0; the other consoles' previews show their rule.
    const bool backdrop = rules->id == console::gba || rules->id == console::nds;
    std::ostringstream out;
    bitmap image, preview;
    if (read_bitmap(in_file, image, out) != 0 || read_bitmap(preview_file, preview, out) != 0) {
        messages = out.str();
        return std::nullopt;
    }
    const cut_picture picture = cut_bitmap(std::move(image), transparent_key);
    if (preview.info_header.biBitCount != 8 ||
        preview.info_header.biWidth != picture.tiles_x * tile_size ||
        preview.info_header.biHeight != picture.tiles_y * tile_size) {
        messages = "\nThe preview does not match the picture";
        return std::nullopt;
    }
    const group_palettes shown{std::vector<std::uint8_t>(picture.tile_set.size(), 0),
                               {shown_colors(preview.color_table, pal_size, backdrop)}};
    const std::vector<tile_indices> index_tiles =
        preview_tiles(preview, picture.tiles_x, picture.tiles_y);
    shown_quality q;
    q.error = measure_dithered_error(picture.view(), shown, index_tiles, rules->color_bits);
    q.pixels = picture.tile_set.size() * std::uint64_t{pixels_per_tile};
    q.similarity = measure_similarity(picture.view(), shown, index_tiles, rules->color_bits);
    q.color_bits = rules->color_bits;
    const int slots = slots_for_pal_size(pal_size);
    if (backdrop)
        for (const tile_indices& tile : index_tiles)
            for (const std::uint8_t i : tile)
                if (i % slots == 0 &&
                    std::memcmp(&preview.color_table[4 * i], &preview.color_table[0], 3) != 0)
                    ++q.backdrop_pixels;
    return q;
}

} // namespace vardel
