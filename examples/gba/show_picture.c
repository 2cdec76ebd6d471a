// Shows a picture converted by vardel (picture.c or picture.s, and picture.h): its tiles, map and
// palettes loaded as the header describes them, on a text background (BG0) or an affine one
// (BG2). Built with LAYER, a second picture (layer.c and layer.h, converted with --first-palette
// and --first-tile after this one's banks and tiles) is shown on BG1 in front of it, where its
// slot 0 lets the first one show through. The D-pad scrolls the first picture.
#include "gba.h"
#include "picture.h"
#ifdef LAYER
#include "layer.h"
#endif

// What the loader needs of one converted picture, from the counts of its header.
struct picture {
    const u32* tiles;
    u32 tiles_len;
    const void* map;
    u32 map_len;
    const u16* pal;
    int pal_count, pal_entries, first_bank;
    u32 first_tile;
    int bpp, map_width, map_height;
    int bg_size; // -1: the map is in rows
    int affine, lz77;
};

#define PICTURE(name)                                                                      \
    {name##Tiles,     name##TilesLen,  name##Map,       name##MapLen,   name##Pal,         \
     name##PalCount,  name##PalEntries, name##FirstBank, name##FirstTile, name##Bpp,       \
     name##MapWidth,  name##MapHeight, name##BgSize,    name##Affine,   name##Lz77}

// Video memory: the tiles from the start of character block 0, the map in the screen blocks
// after them (an affine map of up to 128x128 bytes from block 8, after 256 tiles of 64 bytes; a
// text map of up to four blocks in the last four, 28 to 31; a second layer's text map in the four
// before them, after the 1024 tiles of 32 bytes that two layers share).
enum { TILE_BLOCK = 0, AFFINE_MAP_BLOCK = 8, LAYER_MAP_BLOCK = 24, TEXT_MAP_BLOCK = 28 };

// Rows of a map kept in rows, unpacked here before they are copied into their screen blocks.
static u16 map_rows[64 * 64] __attribute__((section(".ewram")));

static void copy16(volatile u16* to, const u16* from, u32 count) {
    while (count--) *to++ = *from++;
}

static void copy32(volatile u32* to, const u32* from, u32 count) {
    while (count--) *to++ = *from++;
}

// Video memory takes 16- and 32-bit writes only: byte data goes in halfwords.
static void load(volatile u16* to, const void* from, u32 bytes, int lz77) {
    if (lz77)
        LZ77UnCompVram(from, to);
    else
        copy16(to, (const u16*)from, bytes / 2);
}

static void load_map(const struct picture* p, volatile u16* to) {
    if (p->bg_size >= 0) { // laid out as the background reads it
        load(to, p->map, p->map_len, p->lz77);
        return;
    }
    // In rows: each row goes to the next row of 32 entries, so at most 32 entries wide.
    const u16* rows = (const u16*)p->map;
    if (p->lz77) {
        LZ77UnCompWram(p->map, map_rows);
        rows = map_rows;
    }
    for (int y = 0; y < p->map_height; ++y)
        copy16(to + 32 * y, rows + p->map_width * y, (u32)p->map_width);
}

static void load_palettes(const struct picture* p) {
    if (p->bpp == 8) { // one table of up to 256 colors
        copy16(BG_PALETTE, p->pal, (u32)(p->pal_count * p->pal_entries));
        return;
    }
    for (int g = 0; g < p->pal_count; ++g) // palette g to bank first_bank + g
        copy16(BG_PALETTE + 16 * (p->first_bank + g), p->pal + p->pal_entries * g,
               (u32)p->pal_entries);
}

// Loads `p` and sets up background `bg` to show it, its text map in `text_map_block`, drawn over
// the backgrounds of a higher `priority`; returns the DISPCNT bits that show it.
static u16 show(const struct picture* p, int bg, int text_map_block, int priority) {
    const int map_block = p->affine ? AFFINE_MAP_BLOCK : text_map_block;
    volatile u16* tiles = CHAR_BLOCK(TILE_BLOCK) + p->first_tile * (u32)p->bpp * 4;
    if (p->lz77)
        LZ77UnCompVram(p->tiles, tiles);
    else
        copy32((volatile u32*)tiles, p->tiles, p->tiles_len / 4);
    load_map(p, SCREEN_BLOCK(map_block));
    load_palettes(p);
    // A map in rows of 32 entries fills one screen block, or two one above the other.
    const int size = p->bg_size >= 0 ? p->bg_size : p->map_height > 32 ? 2 : 0;
    REG_BGCNT(bg) = BGCNT_CHAR_BLOCK(TILE_BLOCK) | BGCNT_SCREEN_BLOCK(map_block) |
                    BGCNT_SIZE(size) | BGCNT_PRIORITY(priority) | (p->bpp == 8 ? BGCNT_8BPP : 0);
    if (p->affine) { // not turned, not scaled
        REG_BG2PA = 0x100;
        REG_BG2PB = 0;
        REG_BG2PC = 0;
        REG_BG2PD = 0x100;
        REG_BG2X = 0;
        REG_BG2Y = 0;
    }
    return DISPCNT_BG(bg);
}

static void scroll(int bg, int affine, int x, int y) {
    if (affine) { // the reference point, in 1/256 pixels
        REG_BG2X = (u32)(x << 8);
        REG_BG2Y = (u32)(y << 8);
    } else {
        REG_BGHOFS(bg) = (u16)x;
        REG_BGVOFS(bg) = (u16)y;
    }
}

static void wait_for_vblank(void) {
    while (REG_VCOUNT >= 160) {
    }
    while (REG_VCOUNT < 160) {
    }
}

static const struct picture background = PICTURE(picture);
#ifdef LAYER
static const struct picture foreground = PICTURE(layer);
#endif

int main(void) {
    REG_DISPCNT = DISPCNT_FORCED_BLANK; // video memory is free to write while the screen is off
    const int bg = background.affine ? 2 : 0;
#ifdef LAYER
    u16 shown = show(&background, bg, TEXT_MAP_BLOCK, 1);
    shown |= show(&foreground, 1, LAYER_MAP_BLOCK, 0);
#else
    u16 shown = show(&background, bg, TEXT_MAP_BLOCK, 0);
#endif
    REG_DISPCNT = DISPCNT_MODE(background.affine ? 1 : 0) | shown;

    // The D-pad scrolls a pixel a frame; the scroll is written only when it moves, so that
    // whoever else sets it (a test, a debugger) keeps what they set.
    int x = 0, y = 0;
    for (;;) {
        wait_for_vblank();
        const u16 keys = (u16)~REG_KEYINPUT;
        const int dx = (keys & KEY_RIGHT ? 1 : 0) - (keys & KEY_LEFT ? 1 : 0);
        const int dy = (keys & KEY_DOWN ? 1 : 0) - (keys & KEY_UP ? 1 : 0);
        if (dx != 0 || dy != 0) {
            x += dx;
            y += dy;
            scroll(bg, background.affine, x, y);
        }
    }
}
