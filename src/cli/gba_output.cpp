// The GBA data of -r and -d: encoded as asked, checked against what the GBA can address, written.
#include "cli/gba_output.h"

namespace vardel {
namespace {

// Turns converted pictures into the output files of a GBA background. add_gba_files drives the
// work: it encodes tiles, palettes and map, lays the map out for the chosen background, checks the
// tile count, compresses where LZ77 was asked for, and appends the files. The other public
// functions judge the settings and the picture's size, or adjust the conversion.
// check_background_size has to pass first, because leaves_room and lay_out_map dereference the
// background size without testing it. The checks return a message, and an empty one lets the run
// go on.
bool deduplicates(const run_settings& s) { return s.output_mode == 'd'; }

// A text map's tile numbers have 10 bits and its palette banks 4. -r keeps its map in rows,
// whose fields may overflow, unless a background layout or a first tile is asked for.
bool checks_text_map(const run_settings& s) {
    // set_first_tile raises the flag for whatever number it accepts, so even --first-tile=0 turns
    // the checks on.
    return deduplicates(s) || s.encode.layout == map_layout::screenblocks || s.first_tile_given;
}

std::string pixels_text(std::int32_t tiles_x, std::int32_t tiles_y) {
    return std::to_string(tiles_x * tile_size) + "x" + std::to_string(tiles_y * tile_size);
}

// The counts of a text background's data, numbered as the layer asks.
gba_data describe_layer(raw_data raw, const dithered_picture& d, const run_settings& s) {
    gba_data data = describe_text_data(std::move(raw), slots_for_pal_size(s.pal_size), d.tiles_x,
                                       d.tiles_y, s.pal_cnt);
    // describe_text_data is not handed the first palette or tile, so both are written into the
    // layout here.
    data.layout.first_bank = s.layers.first_palette;
    data.layout.first_tile = static_cast<std::uint32_t>(s.layers.first_tile);
    return data;
}

gba_data encode_picture(const dithered_picture& d, const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    // The affine encoder does its own deduplication by flag and describes its data itself, so this
    // branch skips describe_layer and must fill in the two first numbers on its own.
    if (s.encode.layout == map_layout::affine) {
        gba_data data = encode_affine(d.index_tiles, d.palette_set, pal_slots, d.tile_groups,
                                      d.tiles_x, d.tiles_y, deduplicates(s), s.layers);
        data.layout.first_bank = s.layers.first_palette;
        data.layout.first_tile = static_cast<std::uint32_t>(s.layers.first_tile);
        return data;
    }
    raw_data raw =
        deduplicates(s)
            ? encode_deduplicated(d.index_tiles, d.palette_set, pal_slots, d.tile_groups, s.layers)
                  .raw
            : encode_raw(d.index_tiles, d.palette_set, pal_slots, d.tile_groups, s.layers);
    return describe_layer(std::move(raw), d, s);
}

// With shared tiles every picture's data holds the one tile set.
std::vector<gba_data> encode_shared(std::span<const dithered_picture> pictures,
                                    const run_settings& s) {
    std::vector<picture_tiles> tiles;
    for (const dithered_picture& d : pictures) tiles.push_back({d.index_tiles, d.tile_groups});
    // The first picture's palette set stands for all of them, so there must be at least one
    // picture, and all must have been converted with the same palettes.
    shared_raw shared = encode_shared_tiles(tiles, pictures[0].palette_set,
                                            slots_for_pal_size(s.pal_size), s.layers);
    std::vector<gba_data> data;
    // Tiles and palettes are copied into each picture's data because later iterations need them
    // again. A map belongs to one picture and can be moved out.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        data.push_back(
            describe_layer({shared.gfx, std::move(shared.maps[i]), shared.pal}, pictures[i], s));
    return data;
}

gba_data lay_out_map(gba_data data, const run_settings& s) {
    const gba_layout& l = data.layout;
    switch (s.encode.layout) {
    case map_layout::screenblocks:
        return lay_out_text_map(std::move(data), *text_bg_size_for(l.map_width, l.map_height));
    case map_layout::affine:
        return lay_out_affine_map(std::move(data), *affine_bg_size_for(l.map_width, l.map_height));
    // Without --map the data keeps the plain form that the encoder gave it, with no blank tile
    // added.
    default:
        return data;
    }
}

// `tiles` counts the blank tile of the layout where it added one; `picture` names the input
// when the run has several.
std::string check_tile_count(std::size_t tiles, bool with_blank, const run_settings& s,
                             const std::string& picture) {
    const bool affine = s.encode.layout == map_layout::affine;
    // A plain -r text map is let through whatever its size; an affine map is checked in each mode.
    if (!affine && !checks_text_map(s)) return {};
    const std::size_t limit = affine ? affine_tile_limit : map_tile_limit;
    const auto first = static_cast<std::size_t>(s.layers.first_tile);
    // The tiles take the numbers first to first + tiles - 1, so a sum equal to the limit still
    // fits: with a limit of 1024 and a first tile of 1000, 24 tiles pass and 25 do not.
    if (first + tiles <= limit) return {};
    return std::string("\nToo many tiles for ") + (affine ? "an affine map: " : "a GBA map: ") +
           std::to_string(tiles) + (deduplicates(s) ? " distinct tiles" : " tiles") +
           (with_blank ? " with the blank one" : "") + (picture.empty() ? "" : " in " + picture) +
           (first > 0 ? " from tile " + std::to_string(first) : "") + ", at most " +
           std::to_string(limit);
}

std::string check_lz77_size(const gba_data& data) {
    // Measures the uncompressed bytes, so it has to run before compress_gba_data. The palette is
    // left out because set_compress sets this LZ77 form only when the palette is uncompressed.
    for (const auto& [bytes, what] : {std::pair{&data.raw.gfx, "tiles"}, {&data.raw.map, "map"}})
        if (bytes->size() > lz77_size_limit)
            return "\nToo large for LZ77: " + std::to_string(bytes->size()) + " bytes of " + what +
                   ", at most " + std::to_string(lz77_size_limit);
    return {};
}

// Whether the background of the layout has room beyond the picture.
bool leaves_room(std::int32_t tiles_x, std::int32_t tiles_y, const run_settings& s) {
    switch (s.encode.layout) {
    case map_layout::screenblocks: {
        const int size = *text_bg_size_for(tiles_x, tiles_y);
        // Bit 0 of the size doubles the width from 32 to 64 tiles and bit 1 the height. A picture
        // of 40x32 tiles gets size 1, a 64x32 background, and leaves room; one of 32x32 fills size
        // 0 exactly.
        return tiles_x != ((size & 1) != 0 ? 64 : 32) || tiles_y != ((size & 2) != 0 ? 64 : 32);
    }
    case map_layout::affine: {
        // Affine backgrounds are square, with sides of 16, 32, 64 or 128 tiles for sizes 0 to 3,
        // so a picture that is not square leaves room in any of them.
        const std::int32_t side = 16 << *affine_bg_size_for(tiles_x, tiles_y);
        return tiles_x != side || tiles_y != side;
    }
    default:
        return false;
    }
}

// The files of one picture; in raw files the palettes (and shared tiles) only with the main one.
void add_files(std::size_t picture, const std::string& out_file, gba_data data,
               const run_settings& s, std::vector<output_file>& files) {
    const bool main_picture = picture == 0;
    for (output_file& f : list_output_files(out_file, std::move(data), s.encode.format)) {
        // Only these two exact names are held back below; a file under another name is added for
        // each picture.
        const bool pal = f.path == out_file + ".pal", gfx = f.path == out_file + ".gfx";
        // Without shared tiles a later picture keeps its .gfx, since its map numbers its own
        // tiles.
        if (!main_picture && (pal || (gfx && s.shared_tiles))) continue;
        files.push_back(std::move(f));
    }
}

} // namespace

// convert_and_write takes an empty message as success, so a failed save must yield some text to
// end in exit status 1.
std::string message_for(const save_status& saved) {
    return saved.ok ? std::string{} : "\nCannot write " + saved.failed_path;
}

conversion_choices choices_for(const run_settings& s, std::int32_t tiles_x, std::int32_t tiles_y) {
    conversion_choices c = s.choices;
    const bool affine = s.encode.layout == map_layout::affine;
    c.sharing.flips = !affine;
    // Tiles of different groups can share one stored tile only if the map entry names the palette,
    // which 4-bit text maps do and affine or 8-bit ones do not.
    c.sharing.across_groups = !affine && uses_4bpp(slots_for_pal_size(s.pal_size));
    // With -d and a limit of 300, a picture of 30x20 tiles on a 32x32 background is merged down to
    // 299, so the blank tile makes 300 at most. A limit of 1 stays, because 0 counts as no limit
    // given.
    if (c.max_tiles > 1 && deduplicates(s) && leaves_room(tiles_x, tiles_y, s)) --c.max_tiles;
    return c;
}

std::string check_gba_settings(const run_settings& s) {
    if (!s.encode.is_plain() && s.output_mode != 'r' && !deduplicates(s))
        return "\n--format, --compress and --map need -r or -d";
    if (s.encode.layout == map_layout::affine && s.choices.max_tiles > affine_tile_limit)
        return "\n--max-tiles is at most " + std::to_string(affine_tile_limit) +
               " with --map affine";
    if (s.shared_tiles && s.encode.layout == map_layout::affine)
        return "\n--shared-tiles needs a text map: an affine one has no flip bits to share with";
    // The limit is applied to one picture's conversion, while a shared set is gathered from
    // several.
    if (s.shared_tiles && s.choices.max_tiles > 0)
        return "\n--max-tiles counts one picture's tiles: not with --shared-tiles";
    // The 8-bit layouts' maps name no palette.
    if (!checks_text_map(s) || !uses_4bpp(slots_for_pal_size(s.pal_size)) ||
        s.pal_cnt <= map_palette_limit)
        return {};
    return "\nToo many palettes for a GBA map: " + std::to_string(s.pal_cnt) + ", at most " +
           std::to_string(map_palette_limit);
}

std::string check_background_size(std::int32_t tiles_x, std::int32_t tiles_y,
                                  const run_settings& s) {
    if (s.encode.layout == map_layout::screenblocks && !text_bg_size_for(tiles_x, tiles_y))
        return "\nToo large for a GBA text background: " + pixels_text(tiles_x, tiles_y) +
               " pixels, at most 512x512";
    if (s.encode.layout == map_layout::affine && !affine_bg_size_for(tiles_x, tiles_y))
        return "\nToo large for an affine background: " + pixels_text(tiles_x, tiles_y) +
               " pixels, at most 1024x1024";
    return {};
}

std::string add_gba_files(std::span<const dithered_picture> pictures, const run_settings& s,
                          std::vector<output_file>& files) {
    std::vector<gba_data> data;
    if (s.shared_tiles) {
        data = encode_shared(pictures, s);
    } else {
        for (const dithered_picture& d : pictures) data.push_back(encode_picture(d, s));
    }
    std::vector<bool> with_blank;
    for (gba_data& d : data) {
        // Must be read before the layout step replaces the data: a higher count afterwards is the
        // only sign that a blank tile was appended.
        const std::size_t picture_tiles = d.layout.tile_count;
        d = lay_out_map(std::move(d), s);
        with_blank.push_back(d.layout.tile_count > picture_tiles);
    }
    // A background that needs a blank tile finds the first of the shared set, or appends one at
    // its end: the same in every copy, so the longest copy serves every map.
    if (s.shared_tiles)
        for (const gba_data& d : data)
            if (d.layout.tile_count > data[0].layout.tile_count) {
                // Only tiles and count are taken over; each picture keeps its own map. The main
                // picture's copy has to be the complete one, since add_files drops the .gfx of the
                // others.
                data[0].raw.gfx = d.raw.gfx;
                data[0].layout.tile_count = d.layout.tile_count;
            }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Picture 0 is the main one and is not in more_pictures, hence i - 1. The pictures must
        // come in the order of the settings, or data would go out under another picture's name.
        const std::string& out_file = i == 0 ? s.out_file : s.more_pictures[i - 1].out_file;
        const std::string& in_file = i == 0 ? s.in_file : s.more_pictures[i - 1].in_file;
        // A shared set belongs to no single picture, so its message names none.
        const bool named = pictures.size() > 1 && !s.shared_tiles;
        const std::size_t tiles =
            s.shared_tiles ? data[0].layout.tile_count : data[i].layout.tile_count;
        // A message for a later picture leaves the files of the earlier ones in the list, so the
        // caller must look at the message before saving anything.
        if (std::string message =
                check_tile_count(tiles, with_blank[i], s, named ? in_file : std::string{});
            !message.empty())
            return message;
        if (s.encode.lz77) {
            if (std::string message = check_lz77_size(data[i]); !message.empty()) return message;
            data[i] = compress_gba_data(std::move(data[i]));
        }
        add_files(i, out_file, std::move(data[i]), s, files);
    }
    return {};
}

} // namespace vardel
