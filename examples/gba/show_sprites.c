// Shows a sheet of sprites converted by vardel with --sprites (picture.c or picture.s, and
// picture.h) as objects: the frames' tiles in object video memory (1D mapping), the palettes in
// the objects' banks, and one object for each frame whose top-left corner lies on the screen,
// where the frame lies on the sheet, drawn as the frame table says (tile, flips, palette bank).
#include "gba.h"
#include "picture.h"

// Where nothing is drawn: the backdrop, color 0 of the backgrounds' palettes.
#define BACKDROP 0x2108 // dark gray

static void copy16(volatile u16* to, const u16* from, u32 count) {
    while (count--) *to++ = *from++;
}

static void copy32(volatile u32* to, const u32* from, u32 count) {
    while (count--) *to++ = *from++;
}

static void load_tiles(void) {
    volatile u16* tiles = OBJ_TILES + pictureFirstTile * 16; // 32 bytes a tile number
    if (pictureLz77)
        LZ77UnCompVram(pictureTiles, tiles);
    else
        copy32((volatile u32*)tiles, pictureTiles, pictureTilesLen / 4);
}

static void load_palettes(void) {
    if (pictureBpp == 8) { // the whole table of 256 colors
        copy16(OBJ_PALETTE, picturePal, (u32)(picturePalCount * picturePalEntries));
        return;
    }
    for (int g = 0; g < picturePalCount; ++g) // palette g to bank FirstBank + g
        copy16(OBJ_PALETTE + 16 * (pictureFirstBank + g), picturePal + picturePalEntries * g,
               picturePalEntries);
}

// Object n shows frame f at (x, y). The entry's bits 10-11 are its flips, the rest attribute 2.
static void show_frame(int n, int f, int x, int y) {
    const u16 entry = pictureFrames[f];
    volatile u16* attributes = OAM + 4 * n;
    attributes[0] = (u16)(ATTR0_Y(y) | (pictureBpp == 8 ? ATTR0_256 : 0) |
                          ATTR0_SHAPE(pictureObjShape));
    attributes[1] = (u16)(ATTR1_X(x) | ATTR1_FLIPS((entry >> 10) & 3) |
                          ATTR1_SIZE(pictureObjSize));
    attributes[2] = (u16)(entry & ~0x0C00);
}

static void wait_for_vblank(void) {
    while (REG_VCOUNT >= 160) {
    }
    while (REG_VCOUNT < 160) {
    }
}

int main(void) {
    REG_DISPCNT = DISPCNT_FORCED_BLANK; // video memory is free to write while the screen is off
    load_tiles();
    load_palettes();
    BG_PALETTE[0] = BACKDROP;
    for (int n = 0; n < OBJ_ENTRIES; ++n) OAM[4 * n] = ATTR0_HIDE;
    int n = 0;
    for (int f = 0; f < pictureFrameCount && n < OBJ_ENTRIES; ++f) {
        // A frame starting beyond the screen's 240x160 would wrap around to its other side.
        const int x = (f % pictureFramesPerRow) * pictureFrameWidth;
        const int y = (f / pictureFramesPerRow) * pictureFrameHeight;
        if (x < 240 && y < 160) show_frame(n++, f, x, y);
    }
    REG_DISPCNT = DISPCNT_MODE(0) | DISPCNT_OBJ | DISPCNT_OBJ_1D;
    for (;;) wait_for_vblank();
}
