// The plan of palette banks and video memory: every group placed where nothing that shows with
// it lies, or one message naming the group that does not fit and what would.
#include "project/project_steps.h"

#include <algorithm>
#include <numeric>

namespace vardel {
namespace {

// Background video memory: 64 KB in 2048 tiles of 32 bytes, four character blocks of 512 of
// them that the maps number tiles from, and 32 screen blocks of 64 of them that maps lie in.
// Object video memory: 32 KB, 1024 tiles, numbered from its start.
constexpr int bg_memory_tiles = 2048;
constexpr int obj_memory_tiles = 1024;
constexpr int char_block_tiles = 512;
constexpr int screen_block_tiles = 64;
constexpr int screen_blocks = bg_memory_tiles / screen_block_tiles;

int memory_tiles(memory_kind m) {
    return m == memory_kind::obj ? obj_memory_tiles : bg_memory_tiles;
}

std::string_view memory_words(memory_kind m) {
    return m == memory_kind::obj ? "object" : "background";
}

// What lies in one memory so far: ranges of banks or tiles, each of a group or reserved.
struct taken_range {
    memory_range range;
    std::size_t group = 0; // reserved ranges: none
    bool reserved = false;
    bool map = false;
};

struct planner {
    std::span<const group_needs> needs;
    std::span<const std::string> names;
    std::vector<std::vector<bool>> together; // groups that show in one screen
    std::vector<taken_range> banks[3], tiles[3];

    bool conflicts(std::size_t g, const taken_range& t) const {
        return t.reserved || together[g][t.group];
    }

    bool is_free(std::size_t g, const std::vector<taken_range>& taken, memory_range r) const {
        return blocked_until(g, taken, r) == r.first;
    }

    // Where the places that `r` overlaps are free again: r.first when they are free already,
    // else the end of the furthest range in the way, before which `r` cannot start.
    int blocked_until(std::size_t g, const std::vector<taken_range>& taken, memory_range r) const {
        int until = r.first;
        for (const taken_range& t : taken)
            if (conflicts(g, t) && t.range.overlaps(r)) until = std::max(until, t.range.end());
        return until;
    }

    // What takes the memory that `g` could use: the groups and reserved ranges, for messages.
    std::string list_takers(std::size_t g, const std::vector<taken_range>& taken,
                            memory_range within, std::string_view unit) const {
        std::string text;
        bool reserved = false;
        std::vector<std::size_t> seen;
        for (const taken_range& t : taken) {
            if (!conflicts(g, t) || !t.range.overlaps(within)) continue;
            if (t.reserved) {
                reserved = true;
                continue;
            }
            if (t.group == g || std::find(seen.begin(), seen.end(), t.group) != seen.end())
                continue;
            seen.push_back(t.group);
            text += (text.empty() ? "" : ", ") + names[t.group];
        }
        if (reserved)
            text += std::string(text.empty() ? "" : ", ") + "reserved " + std::string(unit);
        return text.empty() ? std::string{} : " beside " + text;
    }

    // The longest run of free places for `g` within `within`, starting on a multiple of `step`.
    memory_range longest_free(std::size_t g, const std::vector<taken_range>& taken,
                              memory_range within, int step) const {
        memory_range best{within.first, 0};
        for (int s = (within.first + step - 1) / step * step; s < within.end(); s += step) {
            int n = 0;
            while (s + n < within.end() && is_free(g, taken, {s + n, 1})) ++n;
            if (n > best.count) best = {s, n};
        }
        return best;
    }
};

std::string range_words(memory_range r, std::string_view unit) {
    if (r.count == 1) return std::string(unit) + " " + std::to_string(r.first);
    return std::string(unit) + "s " + std::to_string(r.first) + "-" + std::to_string(r.end() - 1);
}

std::string place_banks(planner& p, std::size_t g, group_place& place) {
    const group_needs& n = p.needs[g];
    std::vector<taken_range>& taken = p.banks[static_cast<int>(n.memory)];
    const memory_range within = n.fixed_banks.value_or(memory_range{0, gba_banks});
    for (int s = (within.first + n.bank_step - 1) / n.bank_step * n.bank_step;
         s + n.banks <= within.end(); s += n.bank_step)
        if (p.is_free(g, taken, {s, n.banks})) {
            place.banks = {s, n.banks};
            taken.push_back({place.banks, g});
            return {};
        }
    const memory_range free = p.longest_free(g, taken, within, n.bank_step);
    std::string where = n.fixed_banks              ? " in its " + range_words(within, "bank")
                        : n.bank_step == gba_banks ? std::string(" from bank 0")
                        : n.bank_step > 1
                            ? " from a bank that is a multiple of " + std::to_string(n.bank_step)
                            : std::string{};
    std::string advice;
    if (free.count > 0)
        advice = n.bank_step == 1 ? "give it pal_cnt " + std::to_string(free.count) + ", or "
                                  : "give it fewer colors, or ";
    return "Group " + p.names[g] + " needs " + std::to_string(n.banks) + " " +
           std::string(memory_words(n.memory)) + " palette banks" + where + ", and " +
           (free.count == 0 ? std::string("none lie free")
                            : "at most " + std::to_string(free.count) + " lie free together (" +
                                  range_words(free, "bank") + ")") +
           p.list_takers(g, taken, within, "banks") + ": " + advice +
           "show it in a screen with fewer groups";
}

// A map's blocks, from the top of background memory down.
std::string place_maps(planner& p, std::size_t g, group_place& place) {
    const group_needs& n = p.needs[g];
    std::vector<taken_range>& taken = p.tiles[static_cast<int>(memory_kind::bg)];
    for (const int blocks : n.map_blocks) {
        bool placed = false;
        for (int b = screen_blocks - blocks; b >= 0 && !placed; --b) {
            const memory_range r{b * screen_block_tiles, blocks * screen_block_tiles};
            if (!p.is_free(g, taken, r)) continue;
            place.map_blocks.push_back(b);
            taken.push_back({r, g, false, true});
            placed = true;
        }
        if (!placed)
            return "Group " + p.names[g] + " needs " + std::to_string(blocks) + " screen blocks (" +
                   std::to_string(blocks * 2) +
                   " KB) of background memory for a map, and none that many lie free together" +
                   p.list_takers(g, taken, {0, bg_memory_tiles}, "tiles") +
                   ": show it in a screen with fewer groups";
    }
    return {};
}

// The character block that the map of tiles from `s` numbers them from: the lowest whose
// numbers reach them all, so that the backgrounds of a screen share block 0 where they can.
// None (-1) where no block at or below `s` reaches the last tile.
int char_block_for(const group_needs& n, int s) {
    if (n.memory != memory_kind::bg) return 0;
    const int beyond = s + n.tiles - n.tile_reach; // tiles past the reach of block 0
    const int block = beyond <= 0 ? 0 : (beyond + char_block_tiles - 1) / char_block_tiles;
    return block * char_block_tiles <= s ? block : -1;
}

std::string tile_advice(const group_needs& n, std::size_t pictures_in_group, int free_tiles) {
    if (n.memory == memory_kind::obj) return "fewer or smaller frames, or -d";
    const int tiles = free_tiles / n.tile_step;
    if (pictures_in_group > 1) return "fewer pictures in the group";
    return "--max-tiles=" + std::to_string(std::max(1, tiles));
}

std::string place_tiles(planner& p, std::size_t g, group_place& place) {
    const group_needs& n = p.needs[g];
    std::vector<taken_range>& taken = p.tiles[static_cast<int>(n.memory)];
    const memory_range within = n.fixed_tiles.value_or(memory_range{0, memory_tiles(n.memory)});
    if (n.tiles == 0) {
        place.tiles = {within.first, 0};
        return {};
    }
    const auto step_up = [&](int at) { return (at + n.tile_step - 1) / n.tile_step * n.tile_step; };
    for (int s = step_up(within.first); s + n.tiles <= within.end();) {
        const int free_from = p.blocked_until(g, taken, {s, n.tiles});
        if (free_from > s) { // nothing in the way can start before it ends
            s = step_up(free_from);
            continue;
        }
        if (char_block_for(n, s) >= 0) {
            place.tiles = {s, n.tiles};
            place.char_block = char_block_for(n, s);
            taken.push_back({place.tiles, g});
            return {};
        }
        s += n.tile_step;
    }
    memory_range free = p.longest_free(g, taken, within, n.tile_step);
    free.count = std::min(free.count, n.tile_reach);
    std::string where = n.fixed_tiles ? " in its " + range_words(within, "tile") : std::string{};
    return "Group " + p.names[g] + " needs " + std::to_string(n.tiles) + " tiles of 32 bytes (" +
           std::to_string(n.tiles * 32) + " bytes) of " + std::string(memory_words(n.memory)) +
           " video memory" + where + ", and " +
           (free.count == 0 ? std::string("none lie free")
                            : "at most " + std::to_string(free.count) + " lie free together (" +
                                  range_words(free, "tile") + ")") +
           p.list_takers(g, taken, within, "tiles") + ": " +
           (free.count > 0 ? "give it " + tile_advice(n, n.map_blocks.size(), free.count) + ", or "
                           : std::string{}) +
           "show it in a screen with fewer groups";
}

void add_reserved(std::vector<taken_range>& taken, const std::vector<memory_range>& ranges) {
    for (const memory_range& r : ranges) taken.push_back({r, 0, true});
}

// Fixed groups first, each step in the groups' order.
std::vector<std::size_t> order_for(std::span<const group_needs> needs, bool by_banks) {
    std::vector<std::size_t> order(needs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_partition(order.begin(), order.end(), [&](std::size_t g) {
        return by_banks ? needs[g].fixed_banks.has_value() : needs[g].fixed_tiles.has_value();
    });
    return order;
}

} // namespace

memory_plan plan_memory(std::span<const group_needs> needs, std::span<const std::string> names,
                        std::span<const std::vector<std::size_t>> screens,
                        const reserved_memory& reserved) {
    planner p{needs, names, {}, {}, {}};
    p.together.assign(needs.size(), std::vector<bool>(needs.size(), false));
    for (std::size_t g = 0; g < needs.size(); ++g) p.together[g][g] = true;
    for (const std::vector<std::size_t>& screen : screens)
        for (const std::size_t a : screen)
            for (const std::size_t b : screen) p.together[a][b] = true;
    const int bg = static_cast<int>(memory_kind::bg), obj = static_cast<int>(memory_kind::obj);
    add_reserved(p.banks[bg], reserved.bg_banks);
    add_reserved(p.banks[obj], reserved.obj_banks);
    add_reserved(p.tiles[bg], reserved.bg_tiles);
    add_reserved(p.tiles[obj], reserved.obj_tiles);

    memory_plan plan;
    plan.places.resize(needs.size());
    const auto placed = [&](std::size_t g) { return needs[g].memory != memory_kind::none; };
    for (const std::size_t g : order_for(needs, true))
        if (placed(g))
            if (plan.message = place_banks(p, g, plan.places[g]); !plan.message.empty())
                return plan;
    const std::vector<std::size_t> by_tiles = order_for(needs, false);
    for (const std::size_t g : by_tiles)
        if (placed(g) && needs[g].fixed_tiles)
            if (plan.message = place_tiles(p, g, plan.places[g]); !plan.message.empty())
                return plan;
    for (std::size_t g = 0; g < needs.size(); ++g)
        if (needs[g].memory == memory_kind::bg)
            if (plan.message = place_maps(p, g, plan.places[g]); !plan.message.empty()) return plan;
    for (const std::size_t g : by_tiles)
        if (placed(g) && !needs[g].fixed_tiles)
            if (plan.message = place_tiles(p, g, plan.places[g]); !plan.message.empty())
                return plan;
    return plan;
}

asset_extent extent_for(const gba_layout& l, asset_kind kind) {
    asset_extent e;
    e.tile_count = l.tile_count;
    e.bits_per_pixel = l.bits_per_pixel;
    constexpr int block_bytes = screen_block_tiles * 32;
    if (kind == asset_kind::background) {
        if (l.bg_size >= 0) {
            e.map_blocks = l.bg_size == 3 ? 4 : l.bg_size == 0 ? 1 : 2;
        } else if (l.map_width > text_bg_most_tiles || l.map_height > text_bg_most_tiles) {
            // Larger than any text background: its program streams it through a window of one
            // screen block, 32x32 entries, as butano does with its big maps.
            e.map_blocks = 1;
        } else { // its rows put into screen blocks of 32x32 entries
            e.map_blocks = ((l.map_width + 31) / 32) * ((l.map_height + 31) / 32);
        }
        e.map_bytes = static_cast<std::size_t>(e.map_blocks) * block_bytes;
    } else if (kind == asset_kind::affine) {
        const std::size_t side = static_cast<std::size_t>(l.map_width);
        e.map_bytes = side * side;
        e.map_blocks = static_cast<int>((e.map_bytes + block_bytes - 1) / block_bytes);
    }
    return e;
}

group_needs needs_for(const group_run& group, std::span<const asset_extent> extents) {
    group_needs n;
    if (!kind_is_placed(group.kind) || extents.empty()) return n;
    const run_settings& s = group.settings;
    const int slots = slots_for_pal_size(s.pal_size);
    const int entries = s.pal_cnt * slots;
    const bool four_bits = uses_4bpp(slots) && group.kind != asset_kind::affine;
    n.memory = group.kind == asset_kind::sprites ? memory_kind::obj : memory_kind::bg;
    n.banks = four_bits ? s.pal_cnt : (entries + 15) / 16;
    // 8-bit tiles hold slots of the one palette that starts the table; an affine background's
    // tiles hold entries from its first palette on, which must start on a bank.
    n.bank_step = four_bits                          ? 1
                  : group.kind == asset_kind::affine ? slots / std::gcd(slots, 16)
                                                     : gba_banks;
    const asset_extent& e = extents[0];
    n.tile_step = e.bits_per_pixel / 4;
    n.tiles = static_cast<int>(e.tile_count) * n.tile_step;
    n.tile_reach = group.kind == asset_kind::affine
                       ? static_cast<int>(affine_tile_limit) * 2
                       : static_cast<int>(map_tile_limit) * n.tile_step;
    if (group.kind == asset_kind::sprites) n.tile_reach = obj_memory_tiles;
    for (const asset_extent& a : extents)
        if (a.map_blocks > 0) n.map_blocks.push_back(a.map_blocks);
    n.fixed_banks = group.banks;
    n.fixed_tiles = group.tiles;
    return n;
}

placement placement_for(const group_run& group, const group_needs& n, const group_place& place) {
    placement p;
    if (n.memory == memory_kind::none) return p;
    const int slots = slots_for_pal_size(group.settings.pal_size);
    const bool four_bits = uses_4bpp(slots) && group.kind != asset_kind::affine;
    if (four_bits)
        p.first_palette = place.banks.first;
    else if (group.kind == asset_kind::affine)
        p.first_palette = place.banks.first * 16 / slots;
    if (n.memory == memory_kind::obj)
        p.first_tile = place.tiles.first;
    else
        p.first_tile = (place.tiles.first - place.char_block * char_block_tiles) / n.tile_step;
    return p;
}

} // namespace vardel
