// Shows a screen of the example project (examples/project), converted by `vardel build` into
// graphics.h and a C file per asset, every asset loaded where the build's plan put it (its
// banks, its tiles' offset, its character and screen blocks, all from graphics.h). Built with
// SCREEN_MAP, the world map: the affine background on BG2 in mode 1 and the HUD on BG0; else the
// level: the sky on BG2 behind the hills on BG1 and the HUD on BG0, in mode 0. Both show the
// hero's frames as objects in front, the sheet's frames where they lie on it, from (HERO_X,
// HERO_Y).
#include "gba.h"
#include "graphics.h"

#define HERO_X 104
#define HERO_Y 64

// What the loader needs of a background, from its header and the index.
struct background {
    const u32* tiles;
    u32 tiles_len;
    const void* map;
    u32 map_len;
    const u16* pal;
    int pal_count, pal_entries, bank;
    u32 tile_offset;
    int char_block, map_block, bpp, bg_size, affine, lz77;
};

#define BACKGROUND(name)                                                                     \
    {name##Tiles,     name##TilesLen,   name##Map,      name##MapLen,    name##Pal,          \
     name##PalCount,  name##PalEntries, name##Bank,     name##TileOffset, name##CharBlock,   \
     name##MapBlock,  name##Bpp,        name##BgSize,   name##Affine,    name##Lz77}

static void copy16(volatile u16* to, const u16* from, u32 count) {
    while (count--) *to++ = *from++;
}

static void copy32(volatile u32* to, const u32* from, u32 count) {
    while (count--) *to++ = *from++;
}

// Video memory takes 16- and 32-bit writes only: byte data goes in halfwords.
static void load(volatile void* to, const void* from, u32 bytes, int lz77) {
    if (lz77)
        LZ77UnCompVram(from, to);
    else
        copy32((volatile u32*)to, (const u32*)from, bytes / 4);
}

// 4-bit palettes each to its bank; 8-bit ones one after the other from their first bank.
static void load_palettes(volatile u16* palettes, const u16* pal, int count, int entries,
                          int bank, int bpp) {
    if (bpp == 8) {
        copy16(palettes + 16 * bank, pal, (u32)(count * entries));
        return;
    }
    for (int g = 0; g < count; ++g)
        copy16(palettes + 16 * (bank + g), pal + entries * g, (u32)entries);
}

// Loads `b` and sets up background `n` to show it at `priority`; returns its DISPCNT bit.
static u16 show(const struct background* b, int n, int priority) {
    load((volatile void*)(VRAM + b->tile_offset), b->tiles, b->tiles_len, b->lz77);
    load(SCREEN_BLOCK(b->map_block), b->map, b->map_len, b->lz77);
    load_palettes(BG_PALETTE, b->pal, b->pal_count, b->pal_entries, b->bank, b->bpp);
    REG_BGCNT(n) = BGCNT_CHAR_BLOCK(b->char_block) | BGCNT_SCREEN_BLOCK(b->map_block) |
                   BGCNT_SIZE(b->bg_size) | BGCNT_PRIORITY(priority) |
                   (b->bpp == 8 && !b->affine ? BGCNT_8BPP : 0);
    if (b->affine) { // not turned, not scaled
        REG_BG2PA = 0x100;
        REG_BG2PB = 0;
        REG_BG2PC = 0;
        REG_BG2PD = 0x100;
        REG_BG2X = 0;
        REG_BG2Y = 0;
    }
    return DISPCNT_BG(n);
}

// The hero's frames as objects 0 on, in front of every background, the rest hidden.
static void show_hero(void) {
    load((volatile void*)(0x06010000 + heroTileOffset), heroTiles,
         heroTilesLen, heroLz77);
    load_palettes(OBJ_PALETTE, heroPal, heroPalCount, heroPalEntries,
                  heroBank, heroBpp);
    for (int n = 0; n < OBJ_ENTRIES; ++n) OAM[4 * n] = ATTR0_HIDE;
    for (int f = 0; f < heroFrameCount && f < OBJ_ENTRIES; ++f) {
        const u16 entry = heroFrames[f]; // bits 10-11 its flips, the rest attribute 2
        const int x = HERO_X + (f % heroFramesPerRow) * heroFrameWidth;
        const int y = HERO_Y + (f / heroFramesPerRow) * heroFrameHeight;
        volatile u16* attributes = OAM + 4 * f;
        attributes[0] = (u16)(ATTR0_Y(y) | (heroBpp == 8 ? ATTR0_256 : 0) |
                              ATTR0_SHAPE(heroObjShape));
        attributes[1] = (u16)(ATTR1_X(x) | ATTR1_FLIPS((entry >> 10) & 3) |
                              ATTR1_SIZE(heroObjSize));
        attributes[2] = (u16)(entry & ~0x0C00);
    }
}

static void wait_for_vblank(void) {
    while (REG_VCOUNT >= 160) {
    }
    while (REG_VCOUNT < 160) {
    }
}

int main(void) {
    REG_DISPCNT = DISPCNT_FORCED_BLANK; // video memory is free to write while the screen is off
    static const struct background hud = BACKGROUND(hud);
    u16 shown = show(&hud, 0, 0);
#ifdef SCREEN_MAP
    static const struct background worldmap = BACKGROUND(worldmap);
    shown |= show(&worldmap, 2, 1);
    const u16 mode = DISPCNT_MODE(1);
#else
    static const struct background hills = BACKGROUND(hills);
    static const struct background sky = BACKGROUND(sky);
    shown |= show(&hills, 1, 1);
    shown |= show(&sky, 2, 2);
    const u16 mode = DISPCNT_MODE(0);
#endif
    show_hero();
    REG_DISPCNT = mode | shown | DISPCNT_OBJ | DISPCNT_OBJ_1D;
    for (;;) wait_for_vblank();
}
