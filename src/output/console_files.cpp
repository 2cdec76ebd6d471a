// Another console's data for -r and -d: the picture's tiles stored as its map shows them, then
// encoded as its video memory holds them.
#include "output/output_steps.h"

namespace vardel {
namespace {

// Every picture's map cells, its tiles stored in its own set or, with shared tiles, all in the
// first one.
struct stored_pictures {
    // One entry for each picture, or a single one that all pictures share; cells has one entry for
    // each picture either way.
    std::vector<stored_tiles> stores;
    std::vector<std::vector<map_cell>> cells;

    // A lone store answers for every picture, which also fits a run of one picture without
    // sharing.
    const stored_tiles& store_of(std::size_t picture) const {
        return stores[stores.size() == 1 ? 0 : picture];
    }
};

stored_pictures store_pictures(const output_plan& plan, const console_rules& rules,
                               std::span<const converted_picture> pictures) {
    // The same rules serve every picture, so cells made from a shared store number tiles and
    // palettes alike. The first tile and palette are passed in here because the cells are made at
    // this step.
    const tile_storing how{plan.output == output_kind::deduplicated, rules.flips,
                           palettes_for(rules, plan.pal_slots) > 1,
                           static_cast<std::uint32_t>(plan.layers.first_tile),
                           plan.layers.first_palette};
    stored_pictures s;
    // The stores must exist before the loop, which fills them in place. With sharing, each picture
    // adds to what the earlier ones left in store 0.
    s.stores.resize(plan.shared_tiles ? 1 : pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        s.cells.push_back(store_tiles(pictures[i].tiles, how, s.stores[plan.shared_tiles ? 0 : i]));
    return s;
}

// The palettes with the backdrop asked for in palette 0's slot 0, on the console's levels.
std::vector<palette> put_backdrop(const output_plan& plan, std::vector<palette> palettes) {
    // Without a backdrop, or without a slot 0 in palette 0, the palettes pass through unchanged.
    if (!plan.backdrop || palettes.empty() || palettes[0].empty()) return palettes;
    // Takes one byte of 0xRRGGBB and scales it to 0..63, so 0x80 becomes 32; snap_color then
    // rounds to a level that the console's color bits can show.
    const auto level = [&](int shift) {
        return static_cast<std::uint8_t>((*plan.backdrop >> shift & 0xFF) >> 2);
    };
    palettes[0][0] = snap_color({level(0), level(8), level(16)}, plan.palettes.layout.color_bits);
    return palettes;
}

// The store and cells must come from the same store_pictures call, since the cells refer to that
// store's tiles.
console_files encode_picture(const output_plan& plan, const console_rules& rules,
                             const converted_picture& d, const stored_tiles& store,
                             std::span<const map_cell> cells) {
    // One stride goes both to the encoder and to pal_entries, so the count written in the header
    // matches the spacing of the palette bytes.
    const int stride = palette_stride_for(rules, plan.pal_slots);
    console_files f;
    f.bytes = encode_console_data(rules, plan.bits_per_pixel, store.tiles, cells,
                                  put_backdrop(plan, d.tiles.groups.palette_set), stride);
    // Counted from the store, so with shared tiles every picture reports the whole set.
    f.tile_count = store.tiles.size();
    f.bits_per_pixel = plan.bits_per_pixel;
    f.map_width = d.tiles_x;
    f.map_height = d.tiles_y;
    f.pal_count = plan.palettes.pal_cnt;
    f.pal_entries = stride;
    f.first_palette = plan.layers.first_palette;
    f.first_tile = static_cast<std::uint32_t>(plan.layers.first_tile);
    return f;
}

// The DS's text backgrounds read the GBA's map layouts, LZ77 and sources: its data goes on
// through them.
std::string add_nds_files(const output_plan& plan, std::span<const converted_picture> pictures,
                          const stored_pictures& stored, std::vector<output_file>& files,
                          std::vector<gba_layout>* layouts) {
    const console_rules& rules = rules_for(console::nds);
    std::vector<gba_data> data;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        console_files f =
            encode_picture(plan, rules, pictures[i], stored.store_of(i), stored.cells[i]);
        // Only the bytes are taken from f; describe_layer works out the layout anew from the
        // picture and the plan.
        gba_data d = describe_layer(
            {std::move(f.bytes.tiles), std::move(f.bytes.map), std::move(f.bytes.palettes)},
            pictures[i], plan);
        // Set after describe_layer, which makes the layout, so that the platform named is the DS.
        d.layout.platform = rules.title;
        data.push_back(std::move(d));
    }
    return add_text_data(plan, std::move(data), files, layouts);
}

} // namespace

// The DS leaves for the GBA's path in one of two places: affine maps before any tile is stored,
// text maps after storing. Only those paths fill layouts; for the other consoles it is left
// untouched.
std::string add_console_files(const output_plan& plan, std::span<const converted_picture> pictures,
                              std::vector<output_file>& files, std::vector<gba_layout>* layouts) {
    const console_rules& rules = rules_for(plan.target);
    // The DS's affine backgrounds are the GBA's, palettes and all.
    if (rules.id == console::nds && plan.encode.layout == map_layout::affine)
        return add_background_files(plan, pictures, files, layouts);
    // Every picture is stored before the first is checked, because a shared set's size is known
    // only after the last one.
    const stored_pictures stored = store_pictures(plan, rules, pictures);
    if (rules.id == console::nds) return add_nds_files(plan, pictures, stored, files, layouts);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const picture_plan& p = plan.pictures[i];
        const stored_tiles& store = stored.store_of(i);
        // The false says that no blank tile was added: these maps are not laid out again, so the
        // count is the store's own.
        if (std::string message = refuse_map_tiles(plan, p, store.tiles.size(), false);
            !message.empty())
            return message;
        if (std::string message = refuse_tile_budget(plan, p, store.tiles.size(), false);
            !message.empty())
            return message;
        console_files data = encode_picture(plan, rules, pictures[i], store, stored.cells[i]);
        // Checked while data still holds the arrays, which the listing below takes over.
        if (std::string message = refuse_empty_console_arrays(plan, data.bytes, p.in_file);
            !message.empty())
            return message;
        for (output_file& f : list_console_files(p.out_file, rules, std::move(data),
                                                 plan.encode.format, borrowed_by(p, plan)))
            files.push_back(std::move(f));
    }
    return {};
}

} // namespace vardel
