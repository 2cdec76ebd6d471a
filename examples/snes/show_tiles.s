; Shows one screen of tiles on the Super Nintendo: vardel's tiles, map and CGRAM copied into
; video memory by DMA, one background on, then nothing more. A 32 KiB LoROM image.
;
;   ca65 --cpu 65816 -D BPP=4 -D MAP_WIDTH=32 -D MAP_HEIGHT=28 --bin-include-dir DATA_DIR \
;        show_tiles.s -o show_tiles.o
;   ld65 -C lorom.cfg show_tiles.o -o show_tiles.sfc
;
; BPP 4: mode 1, BG1 (8 palettes of 16 at CGRAM 0); BPP 2: mode 1, BG3 (8 palettes of 4 at
; CGRAM 0); BPP 8: mode 3, BG1 (256 colors). DATA_DIR holds tiles.bin, map.bin (MAP_WIDTH
; little-endian words a row) and palettes.bin. The header's checksum is left for the build to
; fill in: $0000 with the complement $FFFF, which add up as any checksum and its complement do.

.p816
.smart -

.if BPP = 4
    BG_MODE   = $01
    BG_INDEX  = 0               ; BG1
.elseif BPP = 2
    BG_MODE   = $01
    BG_INDEX  = 2               ; BG3
.else
    BG_MODE   = $03
    BG_INDEX  = 0
.endif
MAP_WORD  = $0000               ; the 32x32 map at the start of video memory
TILE_WORD = $1000               ; the tiles from word $1000 (byte $2000) on

INIDISP = $2100
BGMODE  = $2105
BG1SC   = $2107
BG12NBA = $210B
BG34NBA = $210C
BG1HOFS = $210D
VMAIN   = $2115
VMADDL  = $2116
CGADD   = $2121
TM      = $212C
NMITIMEN = $4200
MDMAEN  = $420B
DMAP0   = $4300
BBAD0   = $4301
A1T0L   = $4302
A1B0    = $4304
DAS0L   = $4305

.segment "ZEROPAGE"
map_row:   .res 2
vram_row:  .res 2
rows_left: .res 1

.segment "CODE"
reset:
    sei
    clc
    xce                         ; native mode
    rep #$10
    sep #$20
    .a8
    .i16
    ldx #$1FFF
    txs
    lda #$80
    sta INIDISP                 ; forced blank while loading
    stz NMITIMEN

    ; every register that changes what a background shows, cleared: $2101-$2133
    ldx #$2101
@clear:
    stz $00,x
    inx
    cpx #$2134
    bne @clear
    ; the scroll registers are written twice; a vertical scroll of -1 puts the map's first row
    ; on the first line shown
    ldx #0
@scroll:
    stz BG1HOFS,x
    stz BG1HOFS,x
    inx
    inx
    cpx #8
    bne @scroll
    lda #$FF
    ldx #0
@vertical:
    sta BG1HOFS + 1,x
    sta BG1HOFS + 1,x
    inx
    inx
    cpx #8
    bne @vertical

    lda #BG_MODE
    sta BGMODE
    lda #>MAP_WORD & $FC        ; 32x32 map, its word address / $400 in bits 2-7
    sta BG1SC + BG_INDEX
.if BG_INDEX = 0
    lda #TILE_WORD >> 12
    sta BG12NBA
.else
    lda #TILE_WORD >> 12
    sta BG34NBA
.endif

    lda #$80
    sta VMAIN                   ; the address steps after each high byte

    ldx #TILE_WORD
    stx VMADDL
    ldx #tiles
    ldy #tiles_end - tiles
    jsr copy_to_vram

    ; the map's rows into the 32-cell rows of the map
    ldx #map
    stx map_row
    ldx #MAP_WORD
    stx vram_row
    lda #MAP_HEIGHT
    sta rows_left
@row:
    ldx vram_row
    stx VMADDL
    ldx map_row
    ldy #MAP_WIDTH * 2
    jsr copy_to_vram
    rep #$20
    .a16
    lda map_row
    clc
    adc #MAP_WIDTH * 2
    sta map_row
    lda vram_row
    clc
    adc #32
    sta vram_row
    sep #$20
    .a8
    dec rows_left
    bne @row

    stz CGADD
    lda #$00                    ; one register, byte by byte
    sta DMAP0
    lda #<$2122                 ; CGDATA
    sta BBAD0
    ldx #palettes
    stx A1T0L
    stz A1B0
    ldx #palettes_end - palettes
    stx DAS0L
    lda #$01
    sta MDMAEN

    lda #1 << BG_INDEX
    sta TM
    lda #$0F
    sta INIDISP                 ; shown, full brightness
@forever:
    bra @forever

; DMA of Y bytes from bank 0's X on to VMDATAL/VMDATAH, two registers in turn.
copy_to_vram:
    lda #$01
    sta DMAP0
    lda #<$2118
    sta BBAD0
    stx A1T0L
    stz A1B0
    sty DAS0L
    lda #$01
    sta MDMAEN
    rts

ignore:
    rti

.segment "RODATA"
tiles:
    .incbin "tiles.bin"
tiles_end:
map:
    .incbin "map.bin"
palettes:
    .incbin "palettes.bin"
palettes_end:

.segment "HEADER"
    .byte "VARDEL SHOW TILES    "   ; title, 21 bytes
    .byte $20                   ; LoROM, slow ROM
    .byte $00                   ; ROM only
    .byte $05                   ; ROM size: 2^5 KiB
    .byte $00                   ; no RAM on the cartridge
    .byte $01                   ; North America
    .byte $00                   ; developer
    .byte $00                   ; version
    .word $FFFF                 ; checksum complement, filled in by the build
    .word $0000                 ; checksum

.segment "VECTORS"
    .word 0, 0                  ; native mode: unused
    .word ignore, ignore, ignore, ignore, 0, ignore ; COP, BRK, ABORT, NMI, -, IRQ
    .word 0, 0
    .word ignore, 0, ignore, ignore ; emulation mode: COP, -, ABORT, NMI
    .word reset, ignore         ; RESET, IRQ/BRK
