// Fuzz target: the whole run from bytes. The first line holds the arguments before the file names
// as typed on the command line ("16 0", "--refine 4 16", "-d --max-tiles=3 --dither=ordered 2 0");
// the rest is the picture file. Both outputs are made in memory, and every encoding of them. A
// refined run must show the picture no worse than an unrefined one, an exact packing every pixel
// exactly, and a tile budget no more kept tiles than it allows. A sheet of sprites keeps each
// frame in one palette, and its objects' data holds what its frames ask.
#include "bitmap/bitmap.h"
#include "cli/cli.h"
#include "common/little_endian.h"
#include "convert/convert.h"
#include "encode/encode.h"
#include "fuzz_check.h"
#include "output/output.h"
#include "pack/pack.h"
#include "raw/raw.h"
#include "refine/refine.h"
#include "refine/refine_steps.h"
#include "sprites/sprites.h"
#include "tiles/tiles.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace vardel;

namespace {

// Larger pictures are only read: the conversion of a few tiles already reaches every path, and
// a fuzzer needs many runs a second.
constexpr std::uint64_t max_converted_pixels = 64 * 64;
// The refinement dithers every tile hundreds of times in a run: the fuzzer takes each of its
// steps for a round or three or one sweep, on pictures of two tiles at most, the fewest on which a
// tile can change groups.
constexpr std::uint64_t max_refined_pixels = 2 * 64;

// The encodings of a converted picture: each map layout that holds it, LZ77 and the sources.
void check_encodings(const converted_picture& d, const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    const std::size_t tiles = d.tiles.index_tiles.size();
    gba_data text = describe_text_data(encode_deduplicated(d.tiles, pal_slots).raw, pal_slots,
                                       d.tiles_x, d.tiles_y, s.pal_cnt);
    if (const std::optional<int> size = text_bg_size_for(d.tiles_x, d.tiles_y)) {
        const std::size_t kept = text.layout.tile_count;
        text = lay_out_text_map(std::move(text), *size);
        FUZZ_CHECK(text.layout.tile_count == kept || text.layout.tile_count == kept + 1);
        FUZZ_CHECK(text.raw.map.size() ==
                   2 * std::size_t(text.layout.map_width) * std::size_t(text.layout.map_height));
    }
    gba_data affine = encode_affine(d.tiles, pal_slots, d.tiles_x, d.tiles_y, true);
    FUZZ_CHECK(affine.layout.tile_count <= tiles &&
               affine.raw.gfx.size() == 64 * affine.layout.tile_count);
    if (const std::optional<int> size = affine_bg_size_for(d.tiles_x, d.tiles_y)) {
        affine = lay_out_affine_map(std::move(affine), *size);
        FUZZ_CHECK(affine.raw.map.size() == std::size_t(16 << *size) * std::size_t(16 << *size));
    }
    // One layout and one source format an input, chosen by its arguments: each compression
    // sets up its tables afresh, which costs a small picture more than the rest of its run.
    const gba_data& data = s.pal_cnt % 2 == 0 ? text : affine;
    const gba_data packed = compress_gba_data(data);
    for (const auto& [plain, stream] :
         {std::pair{&data.raw.gfx, &packed.raw.gfx}, std::pair{&data.raw.map, &packed.raw.map}}) {
        FUZZ_CHECK(stream->size() % 4 == 0 && stream->size() >= 4);
        std::size_t at = 0;
        FUZZ_CHECK(read_le(*stream, at, 4) ==
                   (0x10u | static_cast<std::uint32_t>(plain->size()) << 8));
        FUZZ_CHECK(stream->size() <= 8 + plain->size() + plain->size() / 8);
    }
    const source_format format = s.pal_size % 2 == 0 ? source_format::c : source_format::assembly;
    FUZZ_CHECK(list_output_files("out", packed, format).size() == 2);
}

// The words of the first line, followed by the file names that the run expects.
std::vector<std::string> arguments_from(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    words.push_back("in.bmp");
    words.push_back("out");
    return words;
}

// Slot 0, where the layout keeps it, is given to the transparent pixels and to no other; after a
// tile budget's merges to no other, but a kept tile shows a transparent pixel where another of
// its tiles is opaque.
void check_outputs(const converted_picture& d, const run_settings& s, palette_layout layout,
                   std::span<const tile_mask> tile_masks, bool merged = false) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    const converted_tiles& c = d.tiles;
    const std::size_t tiles = c.index_tiles.size();
    FUZZ_CHECK(tiles == std::size_t(d.tiles_x) * std::size_t(d.tiles_y));
    FUZZ_CHECK(c.groups.tile_groups.size() == tiles);
    FUZZ_CHECK(c.groups.palette_set.size() == std::size_t(s.pal_cnt));
    for (const palette& pal : c.groups.palette_set)
        FUZZ_CHECK(pal.size() == std::size_t(pal_slots));
    for (std::size_t t = 0; t < tiles; ++t) {
        FUZZ_CHECK(c.groups.tile_groups[t] < s.pal_cnt);
        const tile_mask mask = mask_at(tile_masks, t);
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            const std::uint8_t slot = c.index_tiles[t][o];
            FUZZ_CHECK(slot < pal_slots);
            const bool transparent = ((mask >> o) & 1) != 0;
            if (layout.first_color == 1 && merged) FUZZ_CHECK(slot != 0 || transparent);
            if (layout.first_color == 1 && !merged) FUZZ_CHECK((slot == 0) == transparent);
        }
    }

    const std::vector<std::uint8_t> bmp = encode_bitmap(c, d.tiles_x, d.tiles_y, pal_slots);
    FUZZ_CHECK(bmp.size() == 1078 + 64 * tiles);
    const raw_data raw = encode_raw(c, pal_slots);
    FUZZ_CHECK(raw.gfx.size() == tiles * (uses_4bpp(pal_slots) ? 32 : 64));
    FUZZ_CHECK(raw.map.size() == 2 * tiles);
    FUZZ_CHECK(raw.pal.size() == 2 * std::size_t(s.pal_cnt) * std::size_t(pal_slots));

    // The bitmap we wrote reads back as a whole-tile 8-bit picture.
    bitmap back;
    std::ostringstream messages;
    FUZZ_CHECK(read_bitmap_bytes(bmp, back, messages) == (tiles == 0 ? 1 : 0));
}

// The refinement's steps, as a refined run takes them but for a few rounds: a 6-bit one (long
// enough to split a group), one 5-bit round from it, and one sweep of the polish. Each keeps the
// layout, and the polish ends with a walk no worse than the one it starts from.
void check_refinement(const cut_picture& p, const converted_picture& unrefined,
                      const run_settings& s, palette_layout layout, dither_method method) {
    const group_palettes& start = unrefined.tiles.groups;
    const tiled_picture picture = p.view();
    const group_palettes six_bit =
        refine_group_palettes(picture, start, layout, error_levels::six_bit, 3);
    FUZZ_CHECK(six_bit.tile_groups.size() == p.tile_set.size());
    FUZZ_CHECK(six_bit.palette_set.size() == start.palette_set.size());
    const dithered_groups walk = dither_groups(
        picture, refine_group_palettes(picture, six_bit, layout, error_levels::five_bit, 1), layout,
        dithering_for_refine(method), true);
    const dithered_groups polished = polish_dithered_groups(picture, dithered_groups(walk), layout,
                                                            {dithering_for_refine(method)}, {1});
    FUZZ_CHECK(polished.error <= walk.error);
    FUZZ_CHECK(polished.error ==
               measure_dithered_error(picture, polished.groups, polished.index_tiles));
    check_outputs({unrefined.tiles_x, unrefined.tiles_y, {polished.groups, polished.index_tiles}},
                  s, layout, p.tile_masks);
}

// Where the tiles' colors pack into the palettes, every opaque pixel is shown by its own 5-bit
// color.
void check_packing(const cut_picture& p, const converted_picture& unrefined, const run_settings& s,
                   palette_layout layout) {
    const std::span<const tile_pixels> tile_set = p.tile_set;
    const std::optional<converted_tiles> e = pack_exact_palettes(p.view(), s.pal_cnt, layout);
    if (!e) return;
    check_outputs({unrefined.tiles_x, unrefined.tiles_y, *e}, s, layout, p.tile_masks);
    for (std::size_t t = 0; t < tile_set.size(); ++t)
        for (std::size_t o = 0; o < pixels_per_tile; ++o) {
            if (((mask_at(p.tile_masks, t) >> o) & 1) != 0) continue;
            const color6 shown =
                e->groups.palette_set[e->groups.tile_groups[t]][e->index_tiles[t][o]];
            FUZZ_CHECK(shown.blue >> 1 == tile_set[t][o].blue >> 1);
            FUZZ_CHECK(shown.green >> 1 == tile_set[t][o].green >> 1);
            FUZZ_CHECK(shown.red >> 1 == tile_set[t][o].red >> 1);
        }
}

// A tile budget holds whatever the picture: tiles of any groups and transparent pixels merge.
void check_budget(const converted_picture& d, const run_settings& s, std::size_t max_tiles) {
    if (max_tiles == 0) return;
    const deduplicated_raw dedup = encode_deduplicated(d.tiles, slots_for_pal_size(s.pal_size));
    FUZZ_CHECK(dedup.kept_tiles <= max_tiles);
}

// A sheet's frames stacked and converted as the run converts them, refined where it is small:
// every tile of a frame in the frame's group, slot 0 for the transparent pixels alone, and with
// and without -d a table entry per frame naming stored tiles within the tile data.
void check_sprites(const cut_picture& sheet, const run_settings& s, conversion_choices choices) {
    const frame_sheet frames = frame_sheet_for(sheet.tiles_x, sheet.tiles_y, *s.sprites);
    const cut_picture stack = stack_frames(cut_picture{sheet}, frames);
    const palette_layout layout(s.pal_size, true);
    std::vector<cut_picture> pictures{stack};
    const converted_picture d =
        convert_pictures(std::move(pictures), {s.pal_cnt, layout, {}}, {&choices, 1})[0];
    check_outputs(d, s, layout, stack.tile_masks);
    const std::vector<std::uint8_t>& groups = d.tiles.groups.tile_groups;
    for (std::size_t t = 0; t < groups.size(); ++t)
        FUZZ_CHECK(groups[t] == groups[t - t % stack.frame_tiles]);
    const std::vector<std::size_t> where = find_object_tiles(frames);
    const converted_tiles objects{
        {pick_tiles(std::span(groups), where), d.tiles.groups.palette_set},
        pick_tiles(std::span(d.tiles.index_tiles), where)};
    const int pal_slots = slots_for_pal_size(s.pal_size);
    const std::size_t tile_bytes = uses_4bpp(pal_slots) ? 32 : 64;
    for (const bool deduplicate : {false, true}) {
        const gba_data data = encode_sprites(objects, frames, pal_slots, deduplicate, s.layers);
        FUZZ_CHECK(data.raw.map.size() == 2 * frames.frame_count());
        FUZZ_CHECK(data.raw.gfx.size() == tile_bytes * data.layout.tile_count);
        FUZZ_CHECK(data.layout.tile_count <= where.size());
        FUZZ_CHECK(data.layout.tile_count % frames.tiles_per_frame() == 0);
        // Tile numbers of 32 bytes; the run refuses tiles beyond the last one.
        const std::size_t numbers = data.raw.gfx.size() / 32;
        const std::size_t per_frame = frames.tiles_per_frame() * tile_bytes / 32;
        const auto first = static_cast<std::size_t>(s.layers.first_tile);
        if (first + numbers > object_tile_limit) continue;
        for (std::size_t at = 0; at < data.raw.map.size();) {
            const std::size_t number = read_le(data.raw.map, at, 2) & 0x3FF;
            FUZZ_CHECK(number >= first && number - first + per_frame <= numbers);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* end = data + size;
    const std::uint8_t* line_end = std::find(data, end, '\n');
    if (line_end == end) return 0;
    const std::vector<std::string> words = arguments_from(std::string(data, line_end));
    const std::vector<std::string_view> args(words.begin(), words.end());
    const scan_result scan = scan_arguments(args);
    if (!scan.message.empty() || !refuse_settings(scan.settings).empty()) return 0;

    bitmap image;
    std::ostringstream messages;
    if (read_bitmap_bytes({line_end + 1, end}, image, messages) != 0) return 0;
    const BITMAPINFOHEADER& ih = image.info_header;
    if (std::uint64_t(ih.biWidth) * std::uint64_t(ih.biHeight) > max_converted_pixels) return 0;
    const run_settings& s = scan.settings;
    const bool refined =
        s.choices.refine &&
        std::uint64_t(ih.biWidth) * std::uint64_t(ih.biHeight) <= max_refined_pixels;
    const cut_picture p = cut_bitmap(std::move(image), s.layers.transparent_key);
    conversion_choices choices = plan_outputs(s, {&p, 1}, {}).pictures[0].choices;
    choices.refine = false;
    if (s.sprites) {
        if (s.pal_size == 1) return 0; // refused: objects keep slot 0 transparent
        choices.refine = refined;
        check_sprites(p, s, choices);
        return 0;
    }
    const bool transparency = s.layers.transparency || !p.tile_masks.empty();
    if (transparency && s.pal_size == 1) return 0; // refused: no color beside slot 0
    const palette_layout layout(s.pal_size, transparency);
    std::vector<cut_picture> pictures{p};
    const converted_picture unrefined =
        convert_pictures(std::move(pictures), {s.pal_cnt, layout, {}}, {&choices, 1})[0];
    check_outputs(unrefined, s, layout, p.tile_masks, choices.budget.max_tiles > 0);
    check_encodings(unrefined, s);
    check_budget(unrefined, s, choices.budget.max_tiles);
    if (!refined) return 0;
    check_packing(p, unrefined, s, layout);
    check_refinement(p, unrefined, s, layout, choices.dither);
    return 0;
}
