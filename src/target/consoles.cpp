// The consoles that --target names, and what their backgrounds take.
#include "target/target.h"

#include <array>

namespace vardel {
namespace {

// Tile numbers: a 10-bit field (GBA, DS, SNES, WonderSwan with its bank bit), the Game Boy
// Color's two banks of 256, the 2048 characters of the PC Engine's 64 KB of video memory (its
// BAT at word 0, so tiles start after it: at word $1000, character 256, a BAT of up to 64 x 64
// entries fits before them) and the Mega Drive's 11-bit field.
constexpr std::array<console_rules, 7> consoles{{
    {console::gba, "gba", "GBA", 5, slot_zero::transparent, true, 1024, 0, 0, true},
    {console::nds, "nds", "Nintendo DS", 5, slot_zero::transparent, true, 1024, 0, 0, true},
    {console::snes, "snes", "SNES", 5, slot_zero::transparent, true, 1024, 0, 0, true},
    {console::gbc, "gbc", "Game Boy Color", 5, slot_zero::drawn, true, 512, 0, 0, false},
    {console::pce, "pce", "PC Engine", 3, slot_zero::shared, false, 2048, 256, 36, true},
    {console::wsc, "wsc", "WonderSwan Color", 4, slot_zero::transparent, true, 1024, 0, 0, true},
    {console::md, "md", "Mega Drive", 3, slot_zero::transparent, true, 2048, 0, 34, true},
}};

} // namespace

const console_rules& rules_for(console c) { return consoles[static_cast<std::size_t>(c)]; }

const console_rules* find_console(std::string_view name) {
    for (const console_rules& r : consoles)
        if (r.name == name) return &r;
    return nullptr;
}

int bits_per_pixel_for(const console_rules& rules, int slots) {
    switch (rules.id) {
    case console::gba:
    case console::nds:
        return slots <= 16 ? 4 : slots <= 256 ? 8 : 0;
    case console::snes:
        return slots <= 4 ? 2 : slots <= 16 ? 4 : slots <= 256 ? 8 : 0;
    case console::gbc:
        return slots <= 4 ? 2 : 0;
    case console::pce:
    case console::wsc:
    case console::md:
        return slots <= 16 ? 4 : 0;
    }
    return 0;
}

int palettes_for(const console_rules& rules, int slots) {
    switch (rules.id) {
    case console::gba:
        return slots <= 16 ? 16 : 1;
    case console::nds:
        return 16;
    case console::snes:
        return slots <= 16 ? 8 : 1;
    case console::gbc:
        return 8;
    case console::pce:
    case console::wsc:
        return 16;
    case console::md:
        return 4;
    }
    return 1;
}

int palette_stride_for(const console_rules& rules, int slots) {
    switch (bits_per_pixel_for(rules, slots)) {
    case 2:
        return 4;
    case 4:
        return 16;
    default:
        // The DS's extended palettes take 256 entries each; one palette of 8 bits its own.
        return rules.id == console::nds ? 256 : slots;
    }
}

std::uint8_t widen_console_level(const console_rules& rules, std::uint8_t level) {
    if (rules.widen_step != 0) return static_cast<std::uint8_t>(rules.widen_step * level);
    // The level's bits from the top down, again and again, until 8 bits are filled.
    unsigned wide = 0;
    for (int at = 8 - rules.color_bits; at > -rules.color_bits; at -= rules.color_bits)
        wide |= at >= 0 ? unsigned{level} << at : unsigned{level} >> -at;
    return static_cast<std::uint8_t>(wide);
}

} // namespace vardel
