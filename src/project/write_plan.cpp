// The index header of a build and its plan file, vardel-plan.json: where every asset lies.
#include "project/project_steps.h"

#include <nlohmann/json.hpp>

#include <bitset>

namespace vardel {
namespace {

namespace fs = std::filesystem;

using json = nlohmann::ordered_json;

// The 96 KB of GBA video memory as the tiled modes split it; the plan file's free bytes are
// counted from these.
constexpr int bg_bytes = 64 * 1024, obj_bytes = 32 * 1024;

// Where an asset's data lies, in bytes from the start of its video memory and in its numbers.
struct asset_place {
    memory_kind memory = memory_kind::none;
    memory_range banks;
    int first_tile = 0;      // the map's (or frame table's) number of its first tile
    int tile_count = 0;      // in those numbers
    memory_range tile_bytes; // from the start of its video memory
    int char_block = 0;
    int map_block = -1; // -1: no map in video memory
    memory_range map_bytes;
};

// `i` is the asset's position within its group, not its number in plan.assets. The assets of a
// group share banks, first tile, tile bytes and character block; the tile count and the map are
// the asset's own.
asset_place place_of(const planned_group& g, std::size_t i) {
    asset_place a;
    a.memory = g.needs.memory;
    // Without video memory the defaults stay, and the callers test `memory` before they write out
    // any of the other fields.
    if (a.memory == memory_kind::none) return a;
    a.banks = g.place.banks;
    a.first_tile = g.placed.first_tile;
    const asset_extent& e = g.extents[i];
    // Object tile numbers count units of 32 bytes, so a tile of 8 bits per pixel takes two: 10
    // such tiles give 20. A background map numbers whole tiles, so there the count stays 10.
    a.tile_count =
        static_cast<int>(e.tile_count) * (a.memory == memory_kind::obj ? e.bits_per_pixel / 4 : 1);
    // place.tiles counts units of 32 bytes: first 64 and count 10 become offset 2048 and 320
    // bytes.
    a.tile_bytes = {g.place.tiles.first * 32, g.place.tiles.count * 32};
    a.char_block = g.place.char_block;
    // map_blocks may be shorter than the list of assets, and then map_block keeps its -1. A screen
    // block is 2048 bytes, so block 30 starts at 61440.
    if (i < g.place.map_blocks.size()) {
        a.map_block = g.place.map_blocks[i];
        a.map_bytes = {a.map_block * 2048, static_cast<int>(e.map_bytes)};
    }
    return a;
}

json pair_of(memory_range r) { return json::array({r.first, r.count}); }

std::string define_line(const std::string& name, std::string_view what, std::int64_t value,
                        std::string_view comment) {
    std::string line = "#define " + name + std::string(what) + " " + std::to_string(value);
    // Pads the line to 40 columns, or by one space if it is that long already, so the value never
    // touches the comment: `#define heroBank 3` has 18 characters and gets 22 spaces.
    line.resize(std::max<std::size_t>(40, line.size() + 1), ' ');
    return line + "// " + std::string(comment) + "\n";
}

std::string guard_for(std::string_view index) {
    // The extension is dropped, and the letters a to z become capitals whatever the locale.
    // `gfx.h` gives VARDEL_GFX_H, provided identifier_for_path leaves `gfx` as it is.
    std::string guard =
        "VARDEL_" + identifier_for_path(fs::path(index).replace_extension().string());
    for (char& c : guard) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return guard + "_H";
}

// write_index_header includes the headers of a group's assets only if this holds, so that a group
// written without headers adds no include that cannot be found.
bool has_header(const planned_group& g) {
    for (const std::string& f : g.files)
        if (f.ends_with(".h")) return true;
    return false;
}

std::string list_screens_of(const build_plan& plan, const planned_group& g) {
    std::string text;
    for (const std::size_t s : g.screens)
        text += (text.empty() ? "" : ", ") + plan.project->screens[s].name;
    return text;
}

// Units from 2048 on are left out, as the set has no room for them: 2048 units of 32 bytes are the
// 64 KB of background memory. Marking a unit twice changes nothing.
void mark(std::bitset<2048>& used, memory_range r) {
    for (int i = r.first; i < r.end() && i < 2048; ++i) used.set(static_cast<std::size_t>(i));
}

} // namespace

std::vector<std::string> command_for(const planned_group& g) {
    std::vector<std::string> words{"vardel"};
    const group_run& run = *g.run;
    for (std::size_t i = 0; i < run.words.size(); ++i) {
        // The placement options go in before the last two words: of four words, they come between
        // the second and the third. Kinds that are not placed get none, nor does a list of fewer
        // than two words.
        if (kind_is_placed(run.kind) && i + 2 == run.words.size()) {
            words.push_back("--first-palette=" + std::to_string(g.placed.first_palette));
            words.push_back("--first-tile=" + std::to_string(g.placed.first_tile));
        }
        words.push_back(run.words[i]);
    }
    // The first picture gives its files as plain words, each further one as a --picture pair.
    words.push_back(run.settings.in_file);
    words.push_back(run.settings.out_file);
    for (const picture_files& p : run.settings.more_pictures)
        words.push_back("--picture=" + p.in_file + "," + p.out_file);
    if (run.settings.shared_tiles) words.push_back("--shared-tiles");
    return words;
}

// `groups` holds indices into plan.groups. Banks and tile units are marked in sets and then
// counted, so memory that groups share, or that is also reserved, counts once. Reserved memory
// counts even when no groups are given.
memory_use measure_use(const build_plan& plan, std::span<const std::size_t> groups) {
    // Both arrays are indexed by the number of a memory_kind, so the values of bg and obj must
    // stay below 3.
    std::bitset<16> banks[3];
    std::bitset<2048> tiles[3]; // 32-byte units
    const int bg = static_cast<int>(memory_kind::bg), obj = static_cast<int>(memory_kind::obj);
    const reserved_memory& r = plan.project->reserved;
    for (const auto& [memory, list] : {std::pair{bg, &r.bg_banks}, {obj, &r.obj_banks}})
        for (const memory_range& b : *list)
            for (int i = b.first; i < b.end(); ++i) banks[memory].set(static_cast<std::size_t>(i));
    for (const auto& [memory, list] : {std::pair{bg, &r.bg_tiles}, {obj, &r.obj_tiles}})
        for (const memory_range& t : *list) mark(tiles[memory], t);
    for (const std::size_t gi : groups) {
        const planned_group& g = plan.groups[gi];
        const int m = static_cast<int>(g.needs.memory);
        if (g.needs.memory == memory_kind::none) continue;
        for (int i = g.place.banks.first; i < g.place.banks.end(); ++i)
            banks[m].set(static_cast<std::size_t>(i));
        mark(tiles[m], g.place.tiles);
        // Maps lie in the same memory as the tiles. A screen block is 64 units of 32 bytes, so
        // block 31 marks units 1984 to 2047.
        for (std::size_t a = 0; a < g.place.map_blocks.size(); ++a)
            mark(tiles[m], {g.place.map_blocks[a] * 64, g.extents[a].map_blocks * 64});
    }
    memory_use use;
    use.bg_banks = static_cast<int>(banks[bg].count());
    use.obj_banks = static_cast<int>(banks[obj].count());
    use.bg_bytes = static_cast<int>(tiles[bg].count()) * 32;
    use.obj_bytes = static_cast<int>(tiles[obj].count()) * 32;
    return use;
}

// The text must depend on the plan alone: list_changed compares it with the file on disk, so a
// time of day in it, say, would have the index written again on each build.
std::string write_index_header(const build_plan& plan) {
    const project_file& project = *plan.project;
    const std::vector<asset>& assets = *plan.assets;
    const std::string guard = guard_for(project.index);
    std::string text =
        "// " + project.index + ": the graphics of " +
        (project.file_name.empty() ? std::string("the folder") : project.file_name) +
        ", made by vardel build.\n"
        "// Every asset's header, and where the plan puts it: NAMEBank and NAMEBankCount, its\n"
        "// palette banks; NAMETileOffset and NAMETileBytes, its tiles in bytes from the start of\n"
        "// its video memory (0x06000000 for backgrounds, 0x06010000 for objects); for a\n"
        "// background NAMECharBlock and NAMEMapBlock, the character block its map numbers the\n"
        "// tiles from and the screen block of its map (BGxCNT bits 2-3 and 8-12).\n"
        "#ifndef " +
        guard + "\n#define " + guard + "\n\n";
    for (const planned_group& g : plan.groups)
        if (has_header(g))
            for (const std::size_t a : g.run->assets)
                text += "#include \"" + assets[a].name + ".h\"\n";
    text += "\n";
    // The numbers are positions in plan.groups and project.screens, so a group or screen put in
    // before others shifts theirs, and code that uses these names must be compiled again.
    for (std::size_t i = 0; i < plan.groups.size(); ++i)
        text += define_line("VARDEL_GROUP_", plan.groups[i].run->name, static_cast<std::int64_t>(i),
                            "group " + plan.groups[i].run->name);
    for (std::size_t i = 0; i < project.screens.size(); ++i)
        text += define_line("VARDEL_SCREEN_", project.screens[i].name, static_cast<std::int64_t>(i),
                            "screen " + project.screens[i].name);
    for (std::size_t gi = 0; gi < plan.groups.size(); ++gi) {
        const planned_group& g = plan.groups[gi];
        const std::string screens = list_screens_of(plan, g);
        for (std::size_t i = 0; i < g.run->assets.size(); ++i) {
            const asset& a = assets[g.run->assets[i]];
            const asset_place p = place_of(g, i);
            text += "\n// " + a.name + ": " + std::string(name_of(g.run->kind)) + " " + a.path +
                    ", group " + g.run->name + (screens.empty() ? "" : ", shown in " + screens) +
                    "\n";
            text += define_line(a.name, "Group", static_cast<std::int64_t>(gi),
                                "VARDEL_GROUP_" + g.run->name);
            // An asset without video memory gets its Group line and no others.
            if (p.memory == memory_kind::none) continue;
            text += define_line(a.name, "Bank", p.banks.first, "its first palette bank");
            text += define_line(a.name, "BankCount", p.banks.count, "palette banks it takes");
            text += define_line(a.name, "TileOffset", p.tile_bytes.first,
                                "bytes from the start of its video memory");
            text += define_line(a.name, "TileBytes", p.tile_bytes.count, "bytes of its tiles");
            if (p.memory != memory_kind::bg) continue;
            text += define_line(a.name, "CharBlock", p.char_block, "BGxCNT bits 2-3");
            // The value is -1 for a background whose map has no place in video memory.
            text += define_line(a.name, "MapBlock", p.map_block, "BGxCNT bits 8-12");
        }
    }
    return text + "\n#endif\n";
}

std::string write_plan_file(const build_plan& plan) {
    const project_file& project = *plan.project;
    const std::vector<asset>& assets = *plan.assets;
    // ordered_json keeps keys in the order they are put in, so moving an entry in the code below
    // changes the file's text.
    json list = json::array(), groups = json::array(), screens = json::array();
    for (std::size_t gi = 0; gi < plan.groups.size(); ++gi) {
        const planned_group& g = plan.groups[gi];
        json names = json::array(), screen_names = json::array();
        for (std::size_t i = 0; i < g.run->assets.size(); ++i) {
            const asset& a = assets[g.run->assets[i]];
            names.push_back(a.name);
            const asset_place p = place_of(g, i);
            json entry = {{"name", a.name},
                          {"path", a.path},
                          {"kind", name_of(g.run->kind)},
                          {"group", g.run->name},
                          {"memory", name_of(p.memory)}};
            if (p.memory != memory_kind::none) {
                entry["banks"] = pair_of(p.banks);
                // These are in the numbers that a map or frame table uses, while the `tiles` of a
                // group below are in units of 32 bytes.
                entry["tiles"] = json::array({p.first_tile, p.tile_count});
                entry["tile_bytes"] = pair_of(p.tile_bytes);
                if (p.memory == memory_kind::bg) {
                    entry["char_block"] = p.char_block;
                    entry["map_block"] = p.map_block;
                    entry["map_bytes"] = pair_of(p.map_bytes);
                }
            }
            if (!a.notes.empty()) entry["notes"] = a.notes;
            list.push_back(entry);
        }
        for (const std::size_t s : g.screens) screen_names.push_back(project.screens[s].name);
        json files = json::array();
        // Worked out from the text of the paths without a look at the disk, and written with
        // forward slashes on all systems.
        for (const std::string& f : g.files)
            files.push_back(fs::path(f).lexically_relative(project.output).generic_string());
        groups.push_back({{"name", g.run->name},
                          {"kind", name_of(g.run->kind)},
                          {"memory", name_of(g.needs.memory)},
                          {"assets", names},
                          {"banks", pair_of(g.place.banks)},
                          {"tiles", pair_of(g.place.tiles)},
                          {"screens", screen_names},
                          {"files", files},
                          {"command", command_for(g)}});
    }
    for (std::size_t s = 0; s < project.screens.size(); ++s) {
        json names = json::array();
        for (const std::size_t g : plan.screens[s]) names.push_back(plan.groups[g].run->name);
        // The use includes reserved memory, so the free figures are what is left for more groups
        // on this screen: 10 banks used leave 6 of 16.
        const memory_use use = measure_use(plan, plan.screens[s]);
        screens.push_back({{"name", project.screens[s].name},
                           {"groups", names},
                           {"bg",
                            {{"banks_used", use.bg_banks},
                             {"banks_free", gba_banks - use.bg_banks},
                             {"bytes_used", use.bg_bytes},
                             {"bytes_free", bg_bytes - use.bg_bytes}}},
                           {"obj",
                            {{"banks_used", use.obj_banks},
                             {"banks_free", gba_banks - use.obj_banks},
                             {"bytes_used", use.obj_bytes},
                             {"bytes_free", obj_bytes - use.obj_bytes}}}});
    }
    // The four lists are made empty first, so that their keys are in the file even when nothing is
    // reserved.
    json reserved = {{"bg_banks", json::array()},
                     {"obj_banks", json::array()},
                     {"bg_tiles", json::array()},
                     {"obj_tiles", json::array()}};
    for (const memory_range& r : project.reserved.bg_banks)
        reserved["bg_banks"].push_back(pair_of(r));
    for (const memory_range& r : project.reserved.obj_banks)
        reserved["obj_banks"].push_back(pair_of(r));
    for (const memory_range& r : project.reserved.bg_tiles)
        reserved["bg_tiles"].push_back(pair_of(r));
    for (const memory_range& r : project.reserved.obj_tiles)
        reserved["obj_tiles"].push_back(pair_of(r));
    const json top = {{"index", project.index},
                      {"memory",
                       {{"bg", {{"banks", gba_banks}, {"bytes", bg_bytes}}},
                        {"obj", {{"banks", gba_banks}, {"bytes", obj_bytes}}}}},
                      {"reserved", reserved},
                      {"assets", list},
                      {"groups", groups},
                      {"screens", screens}};
    return top.dump(2) + "\n";
}

} // namespace vardel
