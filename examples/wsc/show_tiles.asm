; Shows one screen of 4-bit tiles on the WonderSwan Color: vardel's tiles, map and palettes
; copied into video memory, screen 1 on, then nothing more.
;
;   nasm -f bin -i DATA_DIR/ -DMAP_WIDTH=28 -DMAP_HEIGHT=18 [-DPACKED] show_tiles.asm -o out.wsc
;
; DATA_DIR holds tiles.bin (32 bytes a tile, tile 512 on in bank 1), map.bin (a little-endian
; word a cell, MAP_WIDTH cells a row) and palettes.bin (16 palettes of 16 words). The image is
; 512 KiB (4 Mbit); its last 64 KiB, seen at segment $F000, hold the program and the data, and
; its last 16 bytes the footer. The footer's checksum (its last word, the sum of every other
; byte) is left 0 here for the build to fill in.

cpu 186
bits 16

%ifdef PACKED
TILE_MODE   equ 0xE0            ; port $60: color, 4 bits per pixel, packed
%else
TILE_MODE   equ 0xC0            ; port $60: color, 4 bits per pixel, planar
%endif
SCREEN_1    equ 0x1800          ; screen 1's map in RAM: port $07's low nibble 3, times $800
TILES       equ 0x4000          ; 4-bit tiles 0-511, then 512-1023 at $8000
PALETTES    equ 0xFE00
ROM_SEGMENT equ 0xF000

section filler start=0
    times 0x70000 db 0xFF       ; the first 448 KiB: unused

section bank start=0x70000 vstart=0
start:
    cli
    cld
    xor ax, ax
    mov es, ax                  ; es: RAM and video memory
    mov ss, ax
    mov sp, 0x1800              ; the stack grows down below screen 1
    mov ax, ROM_SEGMENT
    mov ds, ax

    xor al, al
    out 0x00, al                ; every layer off while loading
    mov al, TILE_MODE
    out 0x60, al

    mov si, tiles
    mov di, TILES
    mov cx, (tiles_end - tiles) / 2
    rep movsw

    mov si, palettes
    mov di, PALETTES
    mov cx, (palettes_end - palettes) / 2
    rep movsw

    ; the map's rows into the 32-cell rows of screen 1
    mov si, map
    mov di, SCREEN_1
    mov dx, MAP_HEIGHT
.row:
    mov cx, MAP_WIDTH
    rep movsw
    add di, (32 - MAP_WIDTH) * 2
    dec dx
    jnz .row

    xor al, al
    out 0x01, al                ; the background color: palette 0, slot 0
    out 0x10, al                ; screen 1 scrolled to 0, 0
    out 0x11, al
    mov al, SCREEN_1 >> 11
    out 0x07, al
    mov al, 0x01
    out 0x14, al                ; the LCD on
    out 0x00, al                ; screen 1 on
.forever:
    jmp .forever

tiles:
    incbin "tiles.bin"
tiles_end:
map:
    incbin "map.bin"
palettes:
    incbin "palettes.bin"
palettes_end:

    times 0xFFF0 - ($ - $$) db 0xFF
footer:
    db 0xEA                     ; jmp far ROM_SEGMENT:start
    dw start, ROM_SEGMENT
    db 0x00                     ; maintenance: must be 0
    db 0x00                     ; developer
    db 0x01                     ; supports color
    db 0x00                     ; game number
    db 0x00                     ; version
    db 0x02                     ; ROM size: 4 Mbit
    db 0x00                     ; no save memory
    db 0x04                     ; horizontal, 16-bit ROM bus
    db 0x00                     ; mapper: Bandai 2001
    dw 0x0000                   ; checksum, filled in by the build
