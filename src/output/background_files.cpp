// The GBA data of backgrounds for -r and -d: encoded as asked, checked against what the GBA can
// address, the palettes and a shared tile set with the main picture alone.
#include "output/output_steps.h"

namespace vardel {
namespace {

// Turns converted pictures into the GBA's arrays and appends them to the run's files. The pictures
// are encoded one by one or, with shared tiles, together; add_text_data then lays out the maps,
// makes the copies of a shared tile set equal, sets the backdrop, runs the refusals, compresses
// and lists the files. That order matters: the refusals need the tile counts that the map layout
// leaves, and compression must follow the last change to the bytes. Failures travel as messages,
// an empty one meaning success.
bool deduplicates(const output_plan& plan) { return plan.output == output_kind::deduplicated; }

// The affine encoder returns finished gba_data, so the first palette and tile are filled in here;
// the other layouts give raw arrays, which describe_layer describes and numbers the same way.
gba_data encode_picture(const converted_picture& d, const output_plan& plan) {
    if (plan.encode.layout == map_layout::affine) {
        gba_data data = encode_affine(d.tiles, plan.pal_slots, d.tiles_x, d.tiles_y,
                                      deduplicates(plan), plan.layers);
        data.layout.first_bank = plan.layers.first_palette;
        data.layout.first_tile = static_cast<std::uint32_t>(plan.layers.first_tile);
        return data;
    }
    raw_data raw = deduplicates(plan)
                       ? encode_deduplicated(d.tiles, plan.pal_slots, plan.layers).raw
                       : encode_raw(d.tiles, plan.pal_slots, plan.layers);
    return describe_layer(std::move(raw), d, plan);
}

// With shared tiles every picture's data holds the one tile set.
std::vector<gba_data> encode_shared(std::span<const converted_picture> pictures,
                                    const output_plan& plan) {
    // The encoder takes all tile lists at once; shared.maps comes back in the order of the
    // pictures, so one index serves both.
    std::vector<converted_tiles> tiles;
    for (const converted_picture& d : pictures) tiles.push_back(d.tiles);
    shared_raw shared = encode_shared_tiles(tiles, plan.pal_slots, plan.layers);
    std::vector<gba_data> data;
    // The tile set and palettes are copied into every picture's data, while each map is used once
    // and can be moved.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        data.push_back(
            describe_layer({shared.gfx, std::move(shared.maps[i]), shared.pal}, pictures[i], plan));
    return data;
}

// The map's size must be one that the background size lookups know, since their result is
// dereferenced directly. Layouts other than these two keep the map as it was encoded.
gba_data lay_out_map(gba_data data, const output_plan& plan) {
    const gba_layout& l = data.layout;
    switch (plan.encode.layout) {
    case map_layout::screenblocks:
        return lay_out_text_map(std::move(data), *text_bg_size_for(l.map_width, l.map_height));
    case map_layout::affine:
        return lay_out_affine_map(std::move(data), *affine_bg_size_for(l.map_width, l.map_height));
    default:
        return data;
    }
}

// Palette 0's slot 0, which the GBA shows wherever no layer draws a pixel, as 0xRRGGBB asks:
// each 8-bit level narrowed to the GBA's 5 bits as every color is.
void put_backdrop(std::vector<std::uint8_t>& pal, std::uint32_t rgb) {
    // A color takes two bytes, so a shorter palette array has no slot 0 to set.
    if (pal.size() < 2) return;
    // Shift 0 picks blue, 8 green and 16 red, and dropping two bits puts the level on a 0..63
    // scale: 0xFF becomes 63 and 0x80 becomes 32. gba_color does the rest of the narrowing.
    const auto level = [&](int shift) {
        return static_cast<std::uint8_t>((rgb >> shift & 0xFF) >> 2);
    };
    const std::uint16_t color = gba_color({level(0), level(8), level(16)});
    // The low byte goes first, as the GBA reads halfwords: 0x7C1F is stored as 0x1F, 0x7C.
    pal[0] = static_cast<std::uint8_t>(color & 0xFF);
    pal[1] = static_cast<std::uint8_t>(color >> 8);
}

} // namespace

// Every map that is not affine gets its description here, the DS's included, so the first palette
// and tile are set alike for all of them.
gba_data describe_layer(raw_data raw, const converted_picture& d, const output_plan& plan) {
    gba_data data = describe_text_data(std::move(raw), plan.pal_slots, d.tiles_x, d.tiles_y,
                                       plan.palettes.pal_cnt);
    data.layout.first_bank = plan.layers.first_palette;
    data.layout.first_tile = static_cast<std::uint32_t>(plan.layers.first_tile);
    return data;
}

// LZ77 for the whole data wins over compression chosen per array; with neither, the data stay as
// they are. Each refusal runs before the data are moved into the compressor, so a refused picture
// keeps its arrays.
std::string compress_as_planned(const output_plan& plan, gba_data& data) {
    if (plan.encode.lz77) {
        if (std::string message = refuse_lz77(data); !message.empty()) return message;
        data = compress_gba_data(std::move(data));
    } else if (plan.encode.arrays.any()) {
        if (std::string message = refuse_compression(data, plan.encode.arrays); !message.empty())
            return message;
        data = compress_gba_arrays(std::move(data), plan.encode.arrays);
    }
    return {};
}

// The arrays that the picture's files name from the main picture's.
borrowed_arrays borrowed_by(const picture_plan& p, const output_plan& plan) {
    // An empty name means that the picture holds the array itself; otherwise the name is that of
    // the first picture in the plan.
    const std::string main_name = identifier_for_path(plan.pictures[0].out_file);
    return {p.holds_tiles ? std::string{} : main_name,
            p.holds_palettes ? std::string{} : main_name};
}

std::string add_background_files(const output_plan& plan,
                                 std::span<const converted_picture> pictures,
                                 std::vector<output_file>& files,
                                 std::vector<gba_layout>* layouts) {
    std::vector<gba_data> data;
    if (plan.shared_tiles) {
        data = encode_shared(pictures, plan);
    } else {
        for (const converted_picture& d : pictures) data.push_back(encode_picture(d, plan));
    }
    return add_text_data(plan, std::move(data), files, layouts);
}

// The data must be in the order of plan.pictures, as one index reads both. A refusal stops at once
// and leaves the files of earlier pictures in the list; encode_run clears them.
std::string add_text_data(const output_plan& plan, std::vector<gba_data> data,
                          std::vector<output_file>& files, std::vector<gba_layout>* layouts) {
    std::vector<bool> with_blank;
    for (gba_data& d : data) {
        // Taken before the layout, so that growth reveals an appended blank tile: 40 tiles before
        // and 41 after sets with_blank for that picture.
        const std::size_t picture_tiles = d.layout.tile_count;
        d = lay_out_map(std::move(d), plan);
        with_blank.push_back(d.layout.tile_count > picture_tiles);
    }
    // A background that needs a blank tile finds the first of the shared set, or appends one at
    // its end: the same in every copy, so the longest copy serves every map.
    if (plan.shared_tiles) {
        // The first picture collects the longest copy, then hands it to all: counts of 40, 41 and
        // 40 end as 41 three times. with_blank still tells which maps needed the blank tile.
        for (const gba_data& d : data)
            if (d.layout.tile_count > data[0].layout.tile_count) {
                data[0].raw.gfx = d.raw.gfx;
                data[0].layout.tile_count = d.layout.tile_count;
            }
        for (gba_data& d : data) {
            d.raw.gfx = data[0].raw.gfx;
            d.layout.tile_count = data[0].layout.tile_count;
        }
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        const picture_plan& p = plan.pictures[i];
        // Must come before compression, because it writes the color straight into the palette's
        // bytes.
        if (plan.backdrop) put_backdrop(data[i].raw.pal, *plan.backdrop);
        if (std::string message =
                refuse_map_tiles(plan, p, data[i].layout.tile_count, with_blank[i]);
            !message.empty())
            return message;
        if (std::string message =
                refuse_tile_budget(plan, p, data[i].layout.tile_count, with_blank[i]);
            !message.empty())
            return message;
        if (std::string message = compress_as_planned(plan, data[i]); !message.empty())
            return message;
        if (std::string message = refuse_empty_arrays(plan, data[i], p.in_file); !message.empty())
            return message;
        // The layout is copied out here because the next statement moves the data away.
        if (layouts) layouts->push_back(data[i].layout);
        for (output_file& f : list_output_files(p.out_file, std::move(data[i]), plan.encode.format,
                                                borrowed_by(p, plan)))
            files.push_back(std::move(f));
    }
    return {};
}

} // namespace vardel
