| Shows one background on the Mega Drive: loads the palettes into CRAM, the tiles into VRAM from
| tile FIRST_TILE on, and a MAP_WIDTH x MAP_HEIGHT map into the top-left of plane A (or of plane B
| with FILL_A set, plane A then filled with the name table entry FILL_A), then turns the display
| on and idles. The data come from palettes.bin, tiles.bin and map.bin, as vardel encodes them.
| Assembled with --defsym for FIRST_TILE, MAP_WIDTH, MAP_HEIGHT, BACKDROP (register 7's value:
| palette << 4 | color) and FILL_A (0: none).

        .set    vdp_data, 0xC00000
        .set    vdp_control, 0xC00004
        .set    plane_a, 0xC000
        .set    plane_b, 0xE000
        .set    plane_row, 128          | bytes: a 64-cell plane row of 2-byte entries
        .set    plane_cells, 64 * 32
        .ifne   FILL_A
        .set    map_plane, plane_b
        .else
        .set    map_plane, plane_a
        .endif

| The control port's VRAM write command for an address: CD1-0 = 01 in bits 31-30, A13-A0 in
| bits 29-16, A15-A14 in bits 1-0.
        .set    tiles_at, FIRST_TILE * 32
        .set    tiles_cmd, 0x40000000 + ((tiles_at & 0x3FFF) << 16) + (tiles_at >> 14)
        .set    plane_a_cmd, 0x40000000 + ((plane_a & 0x3FFF) << 16) + (plane_a >> 14)
        .set    map_cmd, 0x40000000 + ((map_plane & 0x3FFF) << 16) + (map_plane >> 14)

        .text
| the 68000's vectors: the stack's top, the entry, and every exception idling
        .long   0x01000000              | wraps to the top of work RAM at 0xFFFFFF
        .long   start
        .rept   62
        .long   idle
        .endr

| the cartridge header that the console's boot code and emulators read
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)VRDL 2025.JAN"
        .ascii  "VARDEL TILE TEST                                "
        .ascii  "VARDEL TILE TEST                                "
        .ascii  "GM 00000000-00"
        .word   0                       | checksum: the boot code does not check it
        .ascii  "J               "
        .long   0, rom_end - 1
        .long   0xFF0000, 0xFFFFFF
        .ascii  "            "
        .ascii  "            "
        .ascii  "                                        "
        .ascii  "JUE             "

start:
        move.w  #0x2700, %sr            | no interrupts
| TMSS: consoles whose version register's low nibble is not 0 keep the VDP locked until
| "SEGA" is written to 0xA14000.
        move.b  0xA10001, %d0
        andi.b  #0x0F, %d0
        beq.s   1f
        move.l  #0x53454741, 0xA14000
1:      lea     vdp_data, %a0
        lea     vdp_control, %a1
        tst.w   (%a1)                   | reading the status drops a half-written command
        lea     registers, %a2
        moveq   #(registers_end - registers) / 2 - 1, %d1
2:      move.w  (%a2)+, (%a1)
        dbra    %d1, 2b

        moveq   #0, %d0
        move.l  #0x40000000, (%a1)  | all of VRAM from 0: tile 0 blank, the tables empty
        move.w  #0x8000 - 1, %d1
3:      move.w  %d0, (%a0)
        dbra    %d1, 3b
        move.l  #0x40000010, (%a1)      | VSRAM from 0: no vertical scroll
        moveq   #40 - 1, %d1
4:      move.w  %d0, (%a0)
        dbra    %d1, 4b

        move.l  #0xC0000000, (%a1)      | CRAM from 0: 64 colors
        lea     palettes, %a2
        moveq   #64 - 1, %d1
5:      move.w  (%a2)+, (%a0)
        dbra    %d1, 5b

        move.l  #tiles_cmd, (%a1)
        lea     tiles, %a2
        move.w  #(tiles_end - tiles) / 2 - 1, %d1
6:      move.w  (%a2)+, (%a0)
        dbra    %d1, 6b

        .ifne   FILL_A
        move.l  #plane_a_cmd, (%a1)
        move.w  #FILL_A, %d0
        move.w  #plane_cells - 1, %d1
7:      move.w  %d0, (%a0)
        dbra    %d1, 7b
        .endif

        lea     map, %a2
        move.l  #map_cmd, %d2
        move.w  #MAP_HEIGHT - 1, %d3
8:      move.l  %d2, (%a1)
        move.w  #MAP_WIDTH - 1, %d1
9:      move.w  (%a2)+, (%a0)
        dbra    %d1, 9b
        addi.l  #plane_row << 16, %d2   | the next row: the address lies in bits 29-16
        dbra    %d3, 8b

        move.w  #0x8144, (%a1)          | register 1: display on, mode 5
idle:   bra.s   idle

| register writes: 0x8000 + number << 8 + value ('|' starts a comment in this assembler)
registers:
        .word   0x8004                  | 0: no H interrupt, the H/V counter running
        .word   0x8104                  | 1: display off while loading, mode 5, NTSC 224 lines
        .word   0x8200 + (plane_a >> 10) | 2: plane A's name table
        .word   0x8300                  | 3: window name table (unused)
        .word   0x8400 + (plane_b >> 13) | 4: plane B's name table
        .word   0x8578                  | 5: sprite table at 0xF000 (empty)
        .word   0x8700 + BACKDROP       | 7: backdrop: palette and color
        .word   0x8B00                  | 11: whole-screen scrolling
        .word   0x8C81                  | 12: 320 pixels wide, no shadow/highlight, no interlace
        .word   0x8D3F                  | 13: H scroll table at 0xFC00 (zeros)
        .word   0x8F02                  | 15: the address steps 2 bytes a write
        .word   0x9001                  | 16: planes of 64 x 32 cells
        .word   0x9100                  | 17: no window
        .word   0x9200                  | 18: no window
registers_end:

        .balign 2
palettes:
        .incbin "palettes.bin"
        .balign 2
tiles:
        .incbin "tiles.bin"
tiles_end:
        .balign 2
map:
        .incbin "map.bin"
        .balign 2
rom_end:
