; Shows one screen of tiles on the PC Engine: vardel's characters, BAT and background palettes
; copied into the VDC's video memory and the VCE's color table, the background on, then nothing
; more. A 64 KiB HuCard image.
;
;   ca65 --cpu huc6280 -D MAP_WIDTH=32 -D MAP_HEIGHT=28 --bin-include-dir DATA_DIR \
;        show_tiles.s -o show_tiles.o
;   ld65 -C hucard.cfg show_tiles.o -o show_tiles.pce
;
; DATA_DIR holds tiles.bin (32 bytes a character, loaded at word $1000: the BAT's character
; numbers start at $100), map.bin (MAP_WIDTH little-endian BAT words a row) and palettes.bin
; (16 palettes of 16 words, from color table entry 0).

.p02
.setcpu "huc6280"
.smart -

TILE_WORD = $1000

; The I/O page is mapped at $0000: its registers are written with absolute addresses (a:),
; since the HuC6280's zero page lies at $2000.
VDC_SELECT = $0000              ; ST0 writes it
VDC_LOW    = $0002
VDC_HIGH   = $0003
VCE_CONTROL = $0400
VCE_ADDRESS = $0402
VCE_DATA    = $0404
IRQ_DISABLE = $1402

; Sets VDC register `register` to `value`.
.macro vdc register, value
    st0 #register
    st1 #<(value)
    st2 #>(value)
.endmacro

.segment "ZEROPAGE"
source:    .res 2
bat_row:   .res 2
rows_left: .res 1

.segment "CODE"
reset:
    sei
    csh                         ; 7.16 MHz
    cld
    lda #$FF
    tam #$01                    ; I/O at $0000
    lda #$F8
    tam #$02                    ; RAM at $2000
    ldx #$FF
    txs
    lda #1                      ; the data's banks 1-5 at $4000-$DFFF
    tam #$04
    lda #2
    tam #$08
    lda #3
    tam #$10
    lda #4
    tam #$20
    lda #5
    tam #$40
    lda #$07
    sta IRQ_DISABLE             ; no interrupts

    vdc $05, $0000              ; control: background, sprites and interrupts off
    ; a 256 x 224 display: horizontal sync and display (32 characters), vertical sync and
    ; display (224 lines)
    vdc $0A, $0202
    vdc $0B, $031F
    vdc $0C, $0F02
    vdc $0D, $00DF
    vdc $0E, $0003
    vdc $09, $0000              ; memory width: a 32 x 32 BAT
    vdc $07, $0000              ; scrolled to 0, 0
    vdc $08, $0000
    stz VCE_CONTROL             ; the 5.37 MHz dot clock: 256 pixels a line

    vdc $00, TILE_WORD          ; write address
    st0 #$02                    ; video memory data
    tia tiles, VDC_LOW, tiles_end - tiles

    ; the map's rows into the 32-entry rows of the BAT, from word 0
    lda #<map
    sta source
    lda #>map
    sta source + 1
    stz bat_row
    stz bat_row + 1
    lda #MAP_HEIGHT
    sta rows_left
@row:
    st0 #$00
    lda bat_row
    sta a:VDC_LOW
    lda bat_row + 1
    sta a:VDC_HIGH
    st0 #$02
    ldy #0
@entry:
    lda (source),y
    sta a:VDC_LOW
    iny
    lda (source),y
    sta a:VDC_HIGH
    iny
    cpy #MAP_WIDTH * 2
    bne @entry
    clc
    lda source
    adc #MAP_WIDTH * 2
    sta source
    lda source + 1
    adc #0
    sta source + 1
    clc
    lda bat_row
    adc #32
    sta bat_row
    lda bat_row + 1
    adc #0
    sta bat_row + 1
    dec rows_left
    bne @row

    stz VCE_ADDRESS
    stz VCE_ADDRESS + 1
    tia palettes, VCE_DATA, palettes_end - palettes

    vdc $05, $0080              ; the background on
@forever:
    bra @forever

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

.segment "VECTORS"
    .word ignore                ; IRQ2 and BRK
    .word ignore                ; IRQ1: the VDC
    .word ignore                ; timer
    .word ignore                ; NMI
    .word reset
