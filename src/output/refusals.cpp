// Every refusal of a run: what the settings rule out before any file is read, what each picture
// rules out once read, and what the converted data cannot be written as.
#include "output/output_steps.h"

#include <algorithm>
#include <tuple>

namespace vardel {
namespace {

std::string pixels_text(std::int32_t tiles_x, std::int32_t tiles_y) {
    return std::to_string(tiles_x * tile_size) + "x" + std::to_string(tiles_y * tile_size);
}

std::string transparency_needs_two_slots() {
    return "\nTransparent pixels need slot 0: pal_size 1 leaves no color beside it";
}

// What would make a picture's tiles fit a map of `room` more: -d for -r, and for -d a conversion
// that keeps repeated tiles equal (art drawn within the palettes shows undithered with
// --refine), or the tile budget.
std::string ways_to_fit(const output_plan& plan, const conversion_choices& c, std::size_t room) {
    if (plan.output != output_kind::deduplicated) return "; -d stores each repeated tile once";
    std::vector<std::string> ways;
    if (c.dither == dither_method::diffusion) {
        if (!c.refine) ways.push_back("--refine for art that repeats");
        ways.push_back("--dither=none or --dither=ordered");
    }
    if (room > 0) ways.push_back("--max-tiles=" + std::to_string(room));
    std::string text;
    for (std::size_t i = 0; i < ways.size(); ++i)
        text += (i == 0 ? "; to fit, try " : i + 1 == ways.size() ? ", or " : ", ") + ways[i];
    return text;
}

// The palettes must fit the banks that a map entry or an object names: 16 in the 4-bit layout,
// counted from the first palette where one is given. The 8-bit layouts' maps name no palette.
std::string refuse_banks(const run_settings& s) {
    const std::int64_t last = std::int64_t{s.layers.first_palette} + s.pal_cnt;
    if (s.sprites) {
        if (!uses_4bpp(slots_for_pal_size(s.pal_size)) || last <= gba_banks) return {};
        return "\nToo many palettes for GBA objects: " + std::to_string(s.pal_cnt) +
               (s.layers.first_palette > 0 ? " from bank " + std::to_string(s.layers.first_palette)
                                           : std::string{}) +
               ", at most 16";
    }
    if (!uses_4bpp(slots_for_pal_size(s.pal_size)) || last <= gba_banks) return {};
    if (s.first_palette_given)
        return "\nToo many palettes for a GBA map: " + std::to_string(s.pal_cnt) + " from bank " +
               std::to_string(s.layers.first_palette) + ", at most 16 banks";
    if (!checks_text_map(s)) return {};
    return "\nToo many palettes for a GBA map: " + std::to_string(s.pal_cnt) + ", at most " +
           std::to_string(gba_banks);
}

// The options of backgrounds alone, which sprites do not take.
std::string refuse_background_options(const run_settings& s) {
    if (s.encode.layout != map_layout::rows)
        return "\n--map lays out a background's map: not with --sprites";
    if (s.choices.budget.max_tiles > 0)
        return "\n--max-tiles merges a background's tiles: not with --sprites";
    if (!s.more_pictures.empty() || s.shared_tiles)
        return "\n--picture and --shared-tiles convert backgrounds: not with --sprites";
    if (s.encode.arrays.map != compression::none)
        return "\n--compress: the frame table of sprites is never compressed (no map: with "
               "--sprites)";
    return {};
}

// Sprites of 256 colors read the whole object palette, their tiles two tile numbers each.
std::string refuse_256_color_sprites(const run_settings& s) {
    if (s.pal_cnt > 1)
        return "\nSprites of 256 colors share one palette: pal_cnt must be 1, not " +
               std::to_string(s.pal_cnt);
    if (s.layers.first_palette > 0)
        return "\n--first-palette numbers banks of 16 colors: not with sprites of 256 colors";
    if (s.layers.first_tile % 2 != 0)
        return "\n--first-tile must be even for sprites of 256 colors: " +
               std::to_string(s.layers.first_tile);
    return {};
}

std::string refuse_sprite_settings(const run_settings& s) {
    if (!s.sprites) return {};
    if (std::string message = refuse_background_options(s); !message.empty()) return message;
    if (!uses_4bpp(slots_for_pal_size(s.pal_size))) return refuse_256_color_sprites(s);
    return {};
}

// The GBA's palettes fit one color table, as its preview's do and as an affine background (the
// DS's too) reads them; another console's fit its palette memory (refuse_console).
bool reads_one_color_table(const run_settings& s) {
    return s.target == console::gba ||
           (s.target == console::nds && s.encode.layout == map_layout::affine);
}

// The palettes, the pictures and their layers among each other.
std::string refuse_layers(const run_settings& s) {
    const int pal_slots = slots_for_pal_size(s.pal_size);
    const std::int64_t last_palette = std::int64_t{s.layers.first_palette} + s.pal_cnt;
    if (reads_one_color_table(s) && last_palette * pal_slots > color_table_entries)
        return "\nToo many colors from palette " + std::to_string(s.layers.first_palette) + ": " +
               std::to_string(last_palette * pal_slots) + " entries, at most 256";
    if (s.layers.transparency && s.pal_size == 1) return transparency_needs_two_slots();
    if (s.shared_tiles && s.output != output_kind::deduplicated) return "\n--shared-tiles needs -d";
    for (std::size_t i = 0; i < s.more_pictures.size(); ++i) {
        const std::string& out = s.more_pictures[i].out_file;
        bool taken = out == s.out_file;
        for (std::size_t j = 0; j < i; ++j) taken = taken || out == s.more_pictures[j].out_file;
        if (taken) return "\nTwo pictures would be written to the same out_file: " + out;
    }
    return {};
}

// The backdrop is color 0 of the background palettes' bank 0, which only the GBA data holds.
std::string refuse_backdrop(const run_settings& s) {
    if (!s.backdrop) return {};
    if (s.output != output_kind::raw && s.output != output_kind::deduplicated)
        return "\n--backdrop sets a color of the .pal: it needs -r or -d";
    if (s.sprites) return "\n--backdrop is a color of the background palettes: not with --sprites";
    if (s.layers.first_palette > 0)
        return "\n--backdrop is color 0 of bank 0: not with --first-palette=" +
               std::to_string(s.layers.first_palette);
    return {};
}

// What the encodings ask of the output kind and the map.
std::string refuse_encodings(const run_settings& s) {
    const bool gba_data = s.output == output_kind::raw || s.output == output_kind::deduplicated;
    if (!s.encode.is_plain() && !gba_data) return "\n--format, --compress and --map need -r or -d";
    if (s.encode.layout == map_layout::affine && s.choices.budget.max_tiles > affine_tile_limit)
        return "\n--max-tiles is at most " + std::to_string(affine_tile_limit) +
               " with --map affine";
    if (s.shared_tiles && s.encode.layout == map_layout::affine)
        return "\n--shared-tiles needs a text map: an affine one has no flip bits to share with";
    if (s.shared_tiles && s.choices.budget.max_tiles > 0)
        return "\n--max-tiles counts one picture's tiles: not with --shared-tiles";
    return {};
}

// What the picture's own palettes and slots leave nothing to do for.
std::string refuse_kept_indices(const run_settings& s) {
    if (!s.keep_indices) return {};
    const char* other = s.choices.refine                               ? "--refine"
                        : s.choices.dither != dither_method::diffusion ? "--dither"
                        : s.choices.budget.max_tiles > 0               ? "--max-tiles"
                        : !s.palette_file.empty()                      ? "--palettes"
                        : s.layers.transparent_key                     ? "--transparent"
                        : !s.more_pictures.empty()                     ? "--picture"
                        : s.sprites                                    ? "--sprites"
                        : s.target != console::gba && s.target != console::nds
                            ? "--target: the GBA's and the DS's 16 banks of 16 colors alone"
                            : nullptr;
    if (other == nullptr) return {};
    return std::string("\n--keep-indices keeps the picture's own palettes and slots: not with ") +
           other;
}

// What only the GBA's and the DS's backgrounds, with their BIOS and their toolchains, take.
std::string refuse_gba_options(const run_settings& s, const console_rules& r) {
    const std::string on = std::string(r.title);
    if (r.id == console::nds) return {};
    if (s.encode.layout != map_layout::rows)
        return "\n--map lays out the GBA's and the DS's backgrounds: not for the " + on;
    if (s.encode.lz77)
        return "\n--compress=lz77 is the BIOS format of the GBA and the DS: the " + on +
               " has none in common, so its files stay raw";
    if (s.encode.arrays.any())
        return "\n--compress packs for the BIOS of the GBA and the DS: the " + on +
               " has none in common, so its files stay raw";
    if (s.encode.format == source_format::assembly)
        return "\n--format=asm is GNU assembler for the GBA and the DS: for the " + on +
               ", --format=c or the raw files";
    if (s.sprites) return "\n--sprites makes the objects of the GBA and the DS: not for the " + on;
    return {};
}

// What another console's palettes and map take: palettes of a size one of its layouts holds, as
// many as its map entries name from the first one, and transparent pixels only where it leaves
// slot 0 undrawn.
std::string refuse_console(const run_settings& s) {
    if (s.target == console::gba) return {};
    const console_rules& r = rules_for(s.target);
    const std::string on = std::string(r.title);
    const int slots = slots_for_pal_size(s.pal_size);
    if (bits_per_pixel_for(r, slots) == 0) {
        int most = 1;
        while (bits_per_pixel_for(r, most + 1) != 0) ++most;
        return "\nToo many colors per palette for the " + on + ": " + std::to_string(slots) +
               (s.pal_size == 0 ? " (pal_size 0)" : "") + ", at most " + std::to_string(most);
    }
    const int palettes = palettes_for(r, slots);
    if (std::int64_t{s.layers.first_palette} + s.pal_cnt > palettes)
        return "\nToo many palettes for the " + on + ": " + std::to_string(s.pal_cnt) +
               (s.layers.first_palette > 0
                    ? " from palette " + std::to_string(s.layers.first_palette)
                    : std::string{}) +
               " of " + std::to_string(slots) + " colors, at most " + std::to_string(palettes);
    if (std::string message = refuse_gba_options(s, r); !message.empty()) return message;
    if (!r.holds_transparency && s.layers.transparency)
        return "\nThe " + on + " draws slot 0 of every background palette: no pixel is transparent";
    if (!r.holds_transparency && s.backdrop)
        return "\nThe " + on + " draws slot 0 of every background palette: it shows no backdrop";
    return {};
}

// A character that an #include's quoted header name cannot hold: the quote ends it, C leaves a
// backslash and an apostrophe undefined there, "??" begins a trigraph, and a control character
// (a line feed above all) would end the line and turn the rest of the name into code.
bool breaks_include(unsigned char c) {
    return c == '"' || c == '\\' || c == '\'' || c == '?' || c < 0x20 || c == 0x7F;
}

// The sources' names: each picture's symbols and guard come from its file name, so two pictures
// of one run must not give the same identifier; the .c names its header in an #include.
std::string refuse_source_names(const run_settings& s) {
    if (s.encode.format == source_format::raw) return {};
    std::vector<std::string> outs;
    for (const picture_files& p : list_pictures(s)) outs.push_back(p.out_file);
    for (std::size_t i = 0; i < outs.size(); ++i) {
        const std::string name = identifier_for_path(outs[i]);
        for (std::size_t j = 0; j < i; ++j)
            if (identifier_for_path(outs[j]) == name)
                return "\nTwo pictures' sources would define the same names: " + outs[j] + " and " +
                       outs[i] + " both make " + name + "Tiles";
        const std::size_t slash = outs[i].find_last_of('/');
        const std::string header =
            (slash == std::string::npos ? outs[i] : outs[i].substr(slash + 1)) + ".h";
        if (s.encode.format == source_format::c &&
            std::any_of(header.begin(), header.end(),
                        [](char c) { return breaks_include(static_cast<unsigned char>(c)); }))
            return "\nThe .c cannot #include " + header +
                   ": C takes no quote, apostrophe, backslash, question mark or control character "
                   "in a header's name";
    }
    return {};
}

std::string refuse_empty(const output_plan& plan, bool empty, const std::string& picture,
                         const char* other_form) {
    if (plan.encode.format != source_format::c || !empty) return {};
    return "\nNo whole tile in " + picture + ": a C source cannot hold an empty array (" +
           other_form + " can)";
}

} // namespace

bool checks_text_map(const run_settings& s) {
    // Another console's map always has its tile numbers checked: its fields are never overrun.
    return s.output == output_kind::deduplicated || s.encode.layout == map_layout::screenblocks ||
           s.first_tile_given || s.target != console::gba;
}

std::string refuse_settings(const run_settings& s) {
    if (s.pal_cnt < 1) return "\npal_cnt must be at least 1";
    if (s.pal_size < 0) return "\npal_size must not be negative";
    // All palettes together must fit one 256-entry color table; 64 bits cannot overflow here.
    const std::int64_t entries =
        s.pal_size == 0 ? std::int64_t{16} * s.pal_cnt : std::int64_t{s.pal_size} * s.pal_cnt;
    if (!reads_one_color_table(s)) {
        // A console's palette memory, not one color table, bounds its palettes.
        for (const auto refuse :
             {refuse_console, refuse_sprite_settings, refuse_layers, refuse_encodings,
              refuse_backdrop, refuse_source_names, refuse_kept_indices})
            if (std::string message = refuse(s); !message.empty()) return message;
        return {};
    }
    if (entries > color_table_entries) return "\nToo many colors";
    for (const auto refuse : {refuse_sprite_settings, refuse_banks, refuse_layers, refuse_encodings,
                              refuse_backdrop, refuse_source_names, refuse_kept_indices})
        if (std::string message = refuse(s); !message.empty()) return message;
    return {};
}

std::string refuse_same_files(const run_settings& s) {
    const std::vector<std::string> outputs = list_output_paths(s);
    if (outputs.empty()) return {};
    std::vector<std::string> inputs;
    for (const picture_files& p : list_pictures(s)) inputs.push_back(p.in_file);
    if (!s.palette_file.empty()) inputs.push_back(s.palette_file);
    // A path that leads nowhere is left to the reader's or the writer's own message.
    std::vector<std::pair<file_identity, const std::string*>> seen;
    for (const std::string& out : outputs) {
        const std::optional<file_identity> id = identify_file(out);
        if (!id) continue;
        for (const auto& [other, path] : seen)
            if (other == *id) return "\nTwo outputs would be one file: " + *path + " and " + out;
        seen.push_back({*id, &out});
    }
    for (const std::string& in : inputs) {
        const std::optional<file_identity> id = identify_file(in);
        if (!id) continue;
        for (const auto& [other, path] : seen)
            if (other == *id)
                return "\nAn output would replace an input: " + *path +
                       (*path == in ? std::string{} : " is " + in);
    }
    return {};
}

std::string refuse_picture(const run_settings& s, const cut_picture& p) {
    if (s.sprites && frame_sheet_for(p.tiles_x, p.tiles_y, *s.sprites).frame_count() == 0)
        return "\nNo whole frame of " + std::to_string(s.sprites->width) + "x" +
               std::to_string(s.sprites->height) + " fits the sheet: its whole tiles make " +
               pixels_text(p.tiles_x, p.tiles_y) + " pixels";
    if (s.encode.layout == map_layout::screenblocks && !text_bg_size_for(p.tiles_x, p.tiles_y))
        return "\nToo large for a GBA text background: " + pixels_text(p.tiles_x, p.tiles_y) +
               " pixels, at most " + pixels_text(text_bg_most_tiles, text_bg_most_tiles);
    if (s.encode.layout == map_layout::affine && !affine_bg_size_for(p.tiles_x, p.tiles_y))
        return "\nToo large for an affine background: " + pixels_text(p.tiles_x, p.tiles_y) +
               " pixels, at most " + pixels_text(affine_bg_most_tiles, affine_bg_most_tiles);
    if (s.pal_size == 1 && !p.tile_masks.empty()) return transparency_needs_two_slots();
    if (const console_rules& r = rules_for(s.target);
        !r.holds_transparency && !p.tile_masks.empty())
        return "\nThe " + std::string(r.title) +
               " draws slot 0 of every background palette: the picture has transparent pixels";
    return {};
}

std::string refuse_area(const run_settings& s, std::int32_t width, std::int32_t height) {
    const picture_area& a = *s.area;
    if (std::int64_t{a.x} + a.width <= width && std::int64_t{a.y} + a.height <= height) return {};
    return "\nThe area " + std::to_string(a.x) + "," + std::to_string(a.y) + "," +
           std::to_string(a.width) + "," + std::to_string(a.height) +
           " lies outside the picture, " + std::to_string(width) + "x" + std::to_string(height);
}

std::string refuse_plan(const output_plan& plan) {
    if (!plan.backdrop || plan.palettes.layout.first_color != 0) return {};
    return "\n--backdrop needs slot 0 free of the picture's colors: pal_size " +
           std::to_string(plan.palettes.layout.slots) +
           " without transparent pixels gives it colors (pal_size 0 or --transparent keeps it)";
}

std::string refuse_map_tiles(const output_plan& plan, const picture_plan& picture,
                             std::size_t tiles, bool with_blank) {
    const bool affine = plan.encode.layout == map_layout::affine;
    if (!affine && !plan.checks_text_map) return {};
    const console_rules& rules = rules_for(plan.target);
    const std::size_t limit = affine ? affine_tile_limit : rules.map_tiles;
    const auto first = static_cast<std::size_t>(plan.layers.first_tile);
    if (first + tiles <= limit) return {};
    const bool deduplicates = plan.output == output_kind::deduplicated;
    const bool named = plan.pictures.size() > 1 && !plan.shared_tiles;
    return std::string("\nToo many tiles for ") +
           (affine ? "an affine map: " : "a " + std::string(rules.title) + " map: ") +
           std::to_string(tiles) + (deduplicates ? " distinct tiles" : " tiles") +
           (with_blank ? " with the blank one" : "") + (named ? " in " + picture.in_file : "") +
           (first > 0 ? " from tile " + std::to_string(first) : "") + ", at most " +
           std::to_string(limit) +
           ways_to_fit(plan, picture.choices, limit - std::min(first, limit));
}

std::string refuse_tile_budget(const output_plan& plan, const picture_plan& picture,
                               std::size_t tiles, bool with_blank) {
    const std::size_t budget = picture.tile_budget;
    if (budget == 0 || plan.output != output_kind::deduplicated || tiles <= budget) return {};
    const bool named = plan.pictures.size() > 1;
    return "\n--max-tiles=" + std::to_string(budget) + " cannot be met" +
           (named ? " for " + picture.in_file : std::string{}) + ": " + std::to_string(tiles) +
           " distinct tiles" + (with_blank ? " with the blank one that the background needs" : "") +
           ", give at least " + std::to_string(tiles);
}

std::string refuse_object_tiles(const output_plan& plan, const gba_layout& l) {
    const std::size_t numbers = l.tile_count * (l.bits_per_pixel == 8 ? 2 : 1);
    const auto first = static_cast<std::size_t>(plan.layers.first_tile);
    if (first + numbers <= object_tile_limit) return {};
    const bool deduplicates = plan.output == output_kind::deduplicated;
    return "\nToo many tiles for GBA objects: " + std::to_string(l.tile_count) +
           (deduplicates ? " tiles of distinct frames" : " tiles") +
           (l.bits_per_pixel == 8 ? " (" + std::to_string(numbers) + " tile numbers)"
                                  : std::string{}) +
           (first > 0 ? " from tile " + std::to_string(first) : std::string{}) + ", at most " +
           std::to_string(object_tile_limit) +
           (deduplicates ? "" : "; -d stores each repeated or mirrored frame once");
}

std::string refuse_empty_arrays(const output_plan& plan, const gba_data& data,
                                const std::string& picture) {
    // The palettes are never empty; an LZ77 stream has its header at least.
    return refuse_empty(plan, data.raw.gfx.empty() || data.raw.map.empty(), picture,
                        "--format=asm");
}

std::string refuse_colored_picture(const std::string& picture) {
    return "\n--keep-indices needs an indexed picture (a palette PNG, a BMP of 8 bits or fewer): " +
           picture + " holds colors";
}

std::string refuse_empty_console_arrays(const output_plan& plan, const console_data& bytes,
                                        const std::string& picture) {
    return refuse_empty(plan, bytes.tiles.empty() || bytes.map.empty(), picture, "the raw files");
}

std::string refuse_lz77(const gba_data& data) {
    for (const auto& [bytes, what] : {std::pair{&data.raw.gfx, "tiles"}, {&data.raw.map, "map"}}) {
        // The frame table of sprites is never compressed.
        if (bytes == &data.raw.map && data.layout.sprites) continue;
        if (bytes->size() > lz77_size_limit)
            return "\nToo large for LZ77: " + std::to_string(bytes->size()) + " bytes of " + what +
                   ", at most " + std::to_string(lz77_size_limit);
    }
    return {};
}

std::string refuse_compression(const gba_data& data, const array_compression& c) {
    for (const auto& [bytes, how, what] : {std::tuple{&data.raw.gfx, c.tiles, "tiles"},
                                           {&data.raw.map, c.map, "map"},
                                           {&data.raw.pal, c.pal, "palettes"}})
        if (how != compression::none && bytes->size() > lz77_size_limit)
            return "\nToo large to compress: " + std::to_string(bytes->size()) + " bytes of " +
                   what + ", at most " + std::to_string(lz77_size_limit);
    return {};
}

} // namespace vardel
