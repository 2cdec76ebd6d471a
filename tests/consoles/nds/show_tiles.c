// Shows one text background on the DS's top screen, engine A's BG0: loads the tiles from tile
// FIRST_TILE of character base 1 (0x06004000), a MAP_WIDTH x MAP_HEIGHT map into the top-left
// of the 32 x 32 screen block 0 (0x06000000), the standard background palettes and, with
// EXTENDED set, BG0's slot of extended palettes in VRAM bank E, then idles. BITS_PER_PIXEL is
// 4 or 8. The data come from start.s, as vardel encodes them. No library: the registers as
// GBATEK gives them.
#include <stdint.h>

#define REG16(address) (*(volatile uint16_t*)(address))
#define REG32(address) (*(volatile uint32_t*)(address))

#define DISPCNT 0x04000000 // engine A's display control
#define BG0CNT 0x04000008
#define VRAMCNT_A 0x04000240 // bank A's mapping, one byte
#define VRAMCNT_E 0x04000244
#define POWCNT1 0x04000304

#define BG_VRAM 0x06000000 // engine A's backgrounds, bank A mapped there
#define BG_PALETTES 0x05000000
#define BANK_E_LCDC 0x06880000 // bank E where the CPU writes it

extern const uint16_t tiles[], tiles_end[], map[], palettes[], palettes_end[], extended[],
    extended_end[];

// VRAM takes 16- and 32-bit writes only.
static void copy16(uint32_t to, const uint16_t* from, const uint16_t* end) {
    for (volatile uint16_t* out = (volatile uint16_t*)to; from < end;) *out++ = *from++;
}

static void clear16(uint32_t to, uint32_t bytes) {
    for (volatile uint16_t* out = (volatile uint16_t*)to; bytes >= 2; bytes -= 2) *out++ = 0;
}

void show_tiles(void) {
    // LCDs and both 2D engines on; bit 15: engine A on the top screen.
    REG16(POWCNT1) = 1 | 1 << 1 | 1 << 9 | 1 << 15;
    *(volatile uint8_t*)VRAMCNT_A = 0x81; // enabled, MST 1: engine A's backgrounds at BG_VRAM
    clear16(BG_VRAM, 128 * 1024);         // tile 0 blank for the cells outside the map
    copy16(BG_VRAM + 0x4000 + FIRST_TILE * 8 * BITS_PER_PIXEL, tiles, tiles_end);
    for (int y = 0; y < MAP_HEIGHT; ++y)
        copy16(BG_VRAM + (uint32_t)y * 64, map + y * MAP_WIDTH, map + (y + 1) * MAP_WIDTH);
    copy16(BG_PALETTES, palettes, palettes_end);
#if EXTENDED
    *(volatile uint8_t*)VRAMCNT_E = 0x80;        // enabled, MST 0: the CPU's at BANK_E_LCDC
    copy16(BANK_E_LCDC, extended, extended_end); // slot 0, BG0's, from the bank's start
    *(volatile uint8_t*)VRAMCNT_E = 0x84;        // MST 4: engine A's background extended palettes
#endif
    // BG0CNT: priority 0, character base 1 (16 KB steps, bits 2-5), bit 7 for 8 bits a pixel,
    // screen base 0 (2 KB steps, bits 8-12), size 0 (256 x 256), extended palette slot 0.
    REG16(BG0CNT) = 1 << 2 | (BITS_PER_PIXEL == 8) << 7;
    // Mode 0, BG0 on (bit 8), display mode 1: the 2D engine's layers (bit 16); bit 30 turns
    // the extended background palettes on.
    REG32(DISPCNT) = 1 << 8 | 1 << 16 | (uint32_t)EXTENDED << 30;
}
