// Shows data in grit's format (grit's .s or .c and .h, or a converter that writes the same) so
// that an emulator's frame can be compared: a text background from tiles and a map (flat or in
// screen blocks), an affine background, a sheet of objects from tiles (1D), a bitmap in mode 3
// or 4, or a palette alone as swatches.
//
// What to show comes from show_glue.h, written beside the data by whoever builds the ROM: it
// includes the data's header and names its arrays and their form with these macros.
//   SHOW_KIND            SHOW_TEXT_BG, SHOW_AFFINE_BG, SHOW_OBJECTS, SHOW_BITMAP or SHOW_PALETTE
//   SHOW_TILES, SHOW_TILES_LEN, SHOW_TILES_CPRS, SHOW_BPP (4 or 8)    tiles, as grit's fooTiles
//   SHOW_MAP, SHOW_MAP_LEN, SHOW_MAP_CPRS    the map; SHOW_MAP_WIDTH, SHOW_MAP_HEIGHT its size
//                        in entries; SHOW_MAP_SBB 1 when laid out in screen blocks (-mLs)
//   SHOW_PAL, SHOW_PAL_LEN, SHOW_PAL_CPRS    the palette; without SHOW_PAL a fixed one is used
//   SHOW_OBJ_WIDTH, SHOW_OBJ_HEIGHT          an object's size in pixels (SHOW_OBJECTS)
//   SHOW_PAL_BANK        the palette bank of 4-bit objects (default 0)
//   SHOW_FIRST_TILE      the tile number a background's tiles start at (-ma; default 0)
//   SHOW_BITMAP, SHOW_BITMAP_LEN, SHOW_BITMAP_CPRS, SHOW_BITMAP_WIDTH, SHOW_BITMAP_HEIGHT,
//                        SHOW_BPP (8 or 16)  a bitmap, its rows padded to 4 bytes as grit's are
// The _CPRS macros say how an array is packed: SHOW_RAW, SHOW_LZ77, SHOW_HUFFMAN, SHOW_RLE, or
// SHOW_HEADER (-Z0: a header word, then the bytes). Packed tiles, screen-block maps and bitmaps
// 240 pixels wide are unpacked by the BIOS straight into video memory, as games do.
#include "gba.h"

#define SHOW_TEXT_BG 1
#define SHOW_AFFINE_BG 2
#define SHOW_OBJECTS 3
#define SHOW_BITMAP 4
#define SHOW_PALETTE 5

#define SHOW_RAW 0
#define SHOW_LZ77 1
#define SHOW_HUFFMAN 2
#define SHOW_RLE 3
#define SHOW_HEADER 4

#include "show_glue.h"

#ifndef SHOW_PAL_BANK
#define SHOW_PAL_BANK 0
#endif
#ifndef SHOW_FIRST_TILE
#define SHOW_FIRST_TILE 0
#endif

// Where nothing is drawn: the backdrop, color 0 of the backgrounds' palette, when the data has
// no palette of its own.
#define BACKDROP 0x2108 // dark gray

// Packed data unpacked here first, when it must be rearranged on its way into video memory.
static u32 buffer[128 * 1024 / 4] __attribute__((section(".ewram")));

static void copy16(volatile u16* to, const u16* from, u32 count) {
    while (count--) *to++ = *from++;
}

// The unpacked size of packed data: its header's bits 8-31.
static u32 unpacked_size(const void* data) { return *(const u32*)data >> 8; }

// Unpacks `data` into video memory at `to` with the BIOS; returns the bytes it gives.
static u32 unpack_to_vram(const void* data, u32 len, int packing, volatile void* to) {
    switch (packing) {
    case SHOW_LZ77:
        LZ77UnCompVram(data, to);
        return unpacked_size(data);
    case SHOW_HUFFMAN:
        HuffUnComp(data, to);
        return unpacked_size(data);
    case SHOW_RLE:
        RLUnCompVram(data, to);
        return unpacked_size(data);
    case SHOW_HEADER:
        copy16((volatile u16*)to, (const u16*)data + 2, (unpacked_size(data) + 1) / 2);
        return unpacked_size(data);
    default:
        copy16((volatile u16*)to, (const u16*)data, (len + 1) / 2);
        return len;
    }
}

// The bytes of `data` as they are unpacked: in place when raw, else in `buffer`.
static const void* unpack(const void* data, u32 len, int packing, u32* size) {
    switch (packing) {
    case SHOW_LZ77:
        LZ77UnCompWram(data, buffer);
        break;
    case SHOW_HUFFMAN:
        HuffUnComp(data, buffer);
        break;
    case SHOW_RLE:
        RLUnCompWram(data, buffer);
        break;
    case SHOW_HEADER:
        *size = unpacked_size(data);
        return (const u32*)data + 1;
    default:
        *size = len;
        return data;
    }
    *size = unpacked_size(data);
    return buffer;
}

// A palette for data that has none: a color for every entry, each unlike its neighbours.
static void make_palette(volatile u16* to) {
    for (u32 i = 0; i < 256; ++i)
        to[i] = (u16)(((i * 7 + 3) & 31) | ((i * 13 + 5) & 31) << 5 | ((i * 23 + 11) & 31) << 10);
    to[0] = BACKDROP;
}

static void load_palette(volatile u16* to) {
#ifdef SHOW_PAL
    u32 size = 0;
    const u16* colors = (const u16*)unpack(SHOW_PAL, SHOW_PAL_LEN, SHOW_PAL_CPRS, &size);
    copy16(to, colors, size / 2 > 256 ? 256 : size / 2);
#else
    make_palette(to);
#endif
}

#if SHOW_KIND == SHOW_TEXT_BG || SHOW_KIND == SHOW_AFFINE_BG
// The text map goes to screen blocks 28-31, the affine map to 16-23, the tiles before them.
enum { TEXT_MAP_BLOCK = 28, AFFINE_MAP_BLOCK = 16 };

// BGxCNT's size code of a text background `width` by `height` entries of 32 or 64.
static int text_size(int width, int height) { return (width > 32 ? 1 : 0) | (height > 32 ? 2 : 0); }

static u16 show_background(void) {
    unpack_to_vram(SHOW_TILES, SHOW_TILES_LEN, SHOW_TILES_CPRS,
                   CHAR_BLOCK(0) + SHOW_FIRST_TILE * SHOW_BPP * 4); // 8 * bpp bytes a tile
    load_palette(BG_PALETTE);
#if SHOW_KIND == SHOW_AFFINE_BG
    // An affine map is one byte per entry, rows as wide as the background.
    unpack_to_vram(SHOW_MAP, SHOW_MAP_LEN, SHOW_MAP_CPRS, SCREEN_BLOCK(AFFINE_MAP_BLOCK));
    const int size = SHOW_MAP_WIDTH >= 128 ? 3 : SHOW_MAP_WIDTH >= 64 ? 2 : SHOW_MAP_WIDTH >= 32;
    REG_BGCNT(2) = BGCNT_CHAR_BLOCK(0) | BGCNT_SCREEN_BLOCK(AFFINE_MAP_BLOCK) | BGCNT_SIZE(size);
    REG_BG2PA = 0x100;
    REG_BG2PB = 0;
    REG_BG2PC = 0;
    REG_BG2PD = 0x100;
    REG_BG2X = 0;
    REG_BG2Y = 0;
    return DISPCNT_MODE(1) | DISPCNT_BG(2);
#else
    const int width = SHOW_MAP_WIDTH > 32 ? 64 : 32, height = SHOW_MAP_HEIGHT > 32 ? 64 : 32;
    volatile u16* blocks = SCREEN_BLOCK(TEXT_MAP_BLOCK);
    if (SHOW_MAP_SBB) {
        // already in the order the GBA reads its screen blocks
        unpack_to_vram(SHOW_MAP, SHOW_MAP_LEN, SHOW_MAP_CPRS, blocks);
    } else {
        // rows: each entry to its place in the blocks, as far as they reach
        u32 size = 0;
        const u16* rows = (const u16*)unpack(SHOW_MAP, SHOW_MAP_LEN, SHOW_MAP_CPRS, &size);
        for (int y = 0; y < SHOW_MAP_HEIGHT && y < height; ++y)
            for (int x = 0; x < SHOW_MAP_WIDTH && x < width; ++x)
                blocks[((y / 32) * (width / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32] =
                    rows[y * SHOW_MAP_WIDTH + x];
    }
    REG_BGCNT(0) = BGCNT_CHAR_BLOCK(0) | BGCNT_SCREEN_BLOCK(TEXT_MAP_BLOCK) |
                   BGCNT_SIZE(text_size(width, height)) | (SHOW_BPP == 8 ? BGCNT_8BPP : 0);
    return DISPCNT_MODE(0) | DISPCNT_BG(0);
#endif
}
#endif

#if SHOW_KIND == SHOW_OBJECTS
// Attribute 0's shape and attribute 1's size code of an object `w` by `h` pixels.
static int object_shape(int w, int h) { return w == h ? 0 : w > h ? 1 : 2; }

static int object_size(int w, int h) {
    const int larger = w > h ? w : h, smaller = w > h ? h : w;
    if (w == h) return larger == 8 ? 0 : larger == 16 ? 1 : larger == 32 ? 2 : 3;
    if (larger == 16) return 0;
    if (larger == 32) return smaller == 8 ? 1 : 2;
    return 3;
}

// The objects one after the other on the screen, rows of as many as fit, each from the next
// tiles of the data.
static u16 show_objects(void) {
    const u32 bytes = unpack_to_vram(SHOW_TILES, SHOW_TILES_LEN, SHOW_TILES_CPRS, OBJ_TILES);
    load_palette(OBJ_PALETTE);
    BG_PALETTE[0] = BACKDROP;
    for (int n = 0; n < OBJ_ENTRIES; ++n) OAM[4 * n] = ATTR0_HIDE;
    const u32 object_bytes = SHOW_OBJ_WIDTH * SHOW_OBJ_HEIGHT * SHOW_BPP / 8;
    const u32 count = bytes / object_bytes, per_row = 240 / SHOW_OBJ_WIDTH;
    for (u32 n = 0; n < count && n < OBJ_ENTRIES; ++n) {
        const u32 x = (n % per_row) * SHOW_OBJ_WIDTH, y = (n / per_row) * SHOW_OBJ_HEIGHT;
        if (y >= 160) break;
        volatile u16* attributes = OAM + 4 * n;
        attributes[0] = (u16)(ATTR0_Y(y) | (SHOW_BPP == 8 ? ATTR0_256 : 0) |
                              ATTR0_SHAPE(object_shape(SHOW_OBJ_WIDTH, SHOW_OBJ_HEIGHT)));
        attributes[1] =
            (u16)(ATTR1_X(x) | ATTR1_SIZE(object_size(SHOW_OBJ_WIDTH, SHOW_OBJ_HEIGHT)));
        attributes[2] = (u16)(n * object_bytes / 32 | SHOW_PAL_BANK << 12); // 32 bytes a number
    }
    return DISPCNT_MODE(0) | DISPCNT_OBJ | DISPCNT_OBJ_1D;
}
#endif

#if SHOW_KIND == SHOW_BITMAP
// Mode 3 (16 bits a pixel) or 4 (a byte), the bitmap's rows from the screen's top-left.
static u16 show_bitmap(void) {
    const u32 pitch = (SHOW_BITMAP_WIDTH * (SHOW_BPP / 8) + 3) / 4 * 4,
              screen_pitch = 240 * SHOW_BPP / 8;
    volatile u16* screen = (volatile u16*)VRAM;
    if (pitch == screen_pitch && SHOW_BITMAP_HEIGHT <= 160) {
        unpack_to_vram(SHOW_BITMAP, SHOW_BITMAP_LEN, SHOW_BITMAP_CPRS, screen);
    } else {
        u32 size = 0;
        const u16* rows = (const u16*)unpack(SHOW_BITMAP, SHOW_BITMAP_LEN, SHOW_BITMAP_CPRS, &size);
        const u32 width = pitch < screen_pitch ? pitch : screen_pitch;
        for (u32 y = 0; y < SHOW_BITMAP_HEIGHT && y < 160; ++y)
            copy16(screen + y * screen_pitch / 2, rows + y * pitch / 2, width / 2);
    }
    if (SHOW_BPP == 8) load_palette(BG_PALETTE);
    return (SHOW_BPP == 8 ? DISPCNT_MODE(4) : DISPCNT_MODE(3)) | DISPCNT_BG(2);
}
#endif

#if SHOW_KIND == SHOW_PALETTE
// The palette's colors as 16 by 16 swatches of 15 by 10 pixels in mode 3, from the top-left.
static u16 show_palette(void) {
    u32 size = 0;
    const u16* colors = (const u16*)unpack(SHOW_PAL, SHOW_PAL_LEN, SHOW_PAL_CPRS, &size);
    volatile u16* screen = (volatile u16*)VRAM;
    for (u32 y = 0; y < 160; ++y)
        for (u32 x = 0; x < 240; ++x) {
            const u32 i = (y / 10) * 16 + x / 15;
            screen[y * 240 + x] = i < size / 2 ? colors[i] : BACKDROP;
        }
    return DISPCNT_MODE(3) | DISPCNT_BG(2);
}
#endif

int main(void) {
    REG_DISPCNT = DISPCNT_FORCED_BLANK; // video memory is free to write while the screen is off
#if SHOW_KIND == SHOW_TEXT_BG || SHOW_KIND == SHOW_AFFINE_BG
    const u16 shown = show_background();
#elif SHOW_KIND == SHOW_OBJECTS
    const u16 shown = show_objects();
#elif SHOW_KIND == SHOW_BITMAP
    const u16 shown = show_bitmap();
#else
    const u16 shown = show_palette();
#endif
    REG_DISPCNT = shown;
    for (;;) {
        while (REG_VCOUNT >= 160) {
        }
        while (REG_VCOUNT < 160) {
        }
    }
}
