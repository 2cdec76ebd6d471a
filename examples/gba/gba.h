// The GBA's registers and memory areas that the example uses, and the BIOS calls.
#ifndef GBA_H
#define GBA_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef signed int s32;

#define REG16(address) (*(volatile u16*)(address))
#define REG32(address) (*(volatile u32*)(address))

// display
#define REG_DISPCNT REG16(0x04000000)
#define DISPCNT_MODE(m) (m)          // 0: four text backgrounds, 1: BG0-1 text and BG2 affine
#define DISPCNT_FORCED_BLANK 0x0080  // the screen white, video memory free to write
#define DISPCNT_BG(n) (0x0100 << (n)) // show background n
#define DISPCNT_OBJ 0x1000            // show the objects
#define DISPCNT_OBJ_1D 0x0040         // an object's tiles one after the other in video memory
#define REG_VCOUNT REG16(0x04000006)  // the line being drawn; 160-227 is the vertical blank

// backgrounds
#define REG_BGCNT(n) REG16(0x04000008 + 2 * (n))
#define BGCNT_PRIORITY(p) (p)
#define BGCNT_CHAR_BLOCK(b) ((b) << 2)   // tiles at 0x06000000 + b * 16 KB
#define BGCNT_8BPP 0x0080                // 256-color tiles
#define BGCNT_SCREEN_BLOCK(b) ((b) << 8) // map at 0x06000000 + b * 2 KB
#define BGCNT_WRAP 0x2000                // affine: wrap around, else transparent outside
#define BGCNT_SIZE(s) ((s) << 14)
#define REG_BGHOFS(n) REG16(0x04000010 + 4 * (n)) // text: scroll in pixels, 9 bits
#define REG_BGVOFS(n) REG16(0x04000012 + 4 * (n))

// affine BG2: the matrix in 8.8 fixed point, the reference point in 20.8
#define REG_BG2PA REG16(0x04000020)
#define REG_BG2PB REG16(0x04000022)
#define REG_BG2PC REG16(0x04000024)
#define REG_BG2PD REG16(0x04000026)
#define REG_BG2X REG32(0x04000028)
#define REG_BG2Y REG32(0x0400002C)

// objects: 128 entries of attributes 0, 1 and 2 (and a halfword of the rotation matrices)
#define OAM ((volatile u16*)0x07000000)
#define OBJ_ENTRIES 128
#define ATTR0_Y(y) ((y) & 0xFF)
#define ATTR0_HIDE 0x0200   // the object is not drawn
#define ATTR0_256 0x2000    // 256-color tiles
#define ATTR0_SHAPE(s) ((s) << 14)
#define ATTR1_X(x) ((x) & 0x1FF)
#define ATTR1_FLIPS(f) ((f) << 12) // bit 12 mirrored left-right, bit 13 top-bottom
#define ATTR1_SIZE(s) ((s) << 14)

// keys: a bit is 0 while its key is held
#define REG_KEYINPUT REG16(0x04000130)
#define KEY_RIGHT 0x0010
#define KEY_LEFT 0x0020
#define KEY_UP 0x0040
#define KEY_DOWN 0x0080

// memory
#define BG_PALETTE ((volatile u16*)0x05000000) // 256 colors, 16 banks of 16 for 4-bit tiles
#define OBJ_PALETTE ((volatile u16*)0x05000200) // the same for the objects
#define VRAM 0x06000000
#define CHAR_BLOCK(b) ((volatile u16*)(VRAM + (b) * 0x4000))
#define SCREEN_BLOCK(b) ((volatile u16*)(VRAM + (b) * 0x800))
#define OBJ_TILES ((volatile u16*)0x06010000) // 1024 object tiles of 32 bytes

// BIOS calls, from Thumb code. The Vram call writes halfwords, as video memory needs.
static inline void LZ77UnCompWram(const void* source, void* destination) {
    register const void* r0 __asm__("r0") = source;
    register void* r1 __asm__("r1") = destination;
    __asm__ volatile("swi 0x11" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

static inline void LZ77UnCompVram(const void* source, volatile void* destination) {
    register const void* r0 __asm__("r0") = source;
    register volatile void* r1 __asm__("r1") = destination;
    __asm__ volatile("swi 0x12" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

// Huffman writes words; run-length, like LZ77, bytes (Wram) or halfwords (Vram).
static inline void HuffUnComp(const void* source, volatile void* destination) {
    register const void* r0 __asm__("r0") = source;
    register volatile void* r1 __asm__("r1") = destination;
    __asm__ volatile("swi 0x13" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

static inline void RLUnCompWram(const void* source, void* destination) {
    register const void* r0 __asm__("r0") = source;
    register void* r1 __asm__("r1") = destination;
    __asm__ volatile("swi 0x14" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

static inline void RLUnCompVram(const void* source, volatile void* destination) {
    register const void* r0 __asm__("r0") = source;
    register volatile void* r1 __asm__("r1") = destination;
    __asm__ volatile("swi 0x15" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

#endif
