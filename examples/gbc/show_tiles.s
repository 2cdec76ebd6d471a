; Shows one screen of tiles on the Game Boy Color: vardel's tiles, tile map, attribute map and
; background palettes copied into video memory with the LCD off, the background on, then
; nothing more. A 32 KiB cartridge without a memory controller.
;
;   cd DATA_DIR && sdasgb -o show_tiles.rel PATH/show_tiles.s
;   sdldgb -i show_tiles.ihx show_tiles.rel
;   makebin -Z -yc -yn VARDEL show_tiles.ihx show_tiles.gbc
;
; makebin writes the cartridge header: the logo, the Color flag and the checksums. The data
; files are read from the folder sdasgb runs in (its .incbin takes no search path), which
; holds tiles.bin (tiles 0-255, at most 4 KiB, for bank 0), tiles_bank1.bin (tiles 256 on, for
; bank 1; at least one: sdasgb's .incbin refuses an empty file), map.bin and attributes.bin (20
; bytes a row, 18 rows: the screen) and palettes.bin (up to 8 palettes of 4 little-endian words).

LCDC = 0x40                     ; the I/O registers, as offsets from 0xFF00
SCY  = 0x42
SCX  = 0x43
LY   = 0x44
VBK  = 0x4F
BCPS = 0x68
BCPD = 0x69
SCREEN_WIDTH  = 20
SCREEN_HEIGHT = 18

	.area	ROM (ABS)
	.org	0x0100
	nop
	jp	start

	.org	0x0150
start:
	di
	ld	sp, #0xFFFE
	; the LCD may only be turned off in vertical blank
1$:	ldh	a, (LY)
	cp	#144
	jr	c, 1$
	xor	a
	ldh	(LCDC), a

	xor	a
	ldh	(VBK), a
	ld	hl, #tiles
	ld	de, #0x8000
	ld	bc, #tiles_end - tiles
	call	copy
	ld	hl, #map
	call	copy_screen

	ld	a, #1
	ldh	(VBK), a
	ld	hl, #tiles_bank1
	ld	de, #0x8000
	ld	bc, #tiles_bank1_end - tiles_bank1
	call	copy
	ld	hl, #attributes
	call	copy_screen

	ld	a, #0x80                ; palette index 0, stepping after each write
	ldh	(BCPS), a
	ld	hl, #palettes
	ld	b, #palettes_end - palettes
2$:	ld	a, (hl+)
	ldh	(BCPD), a
	dec	b
	jr	nz, 2$

	xor	a
	ldh	(SCY), a
	ldh	(SCX), a
	ld	a, #0x91                ; LCD on, tiles from 0x8000, map at 0x9800, background on
	ldh	(LCDC), a
3$:	jr	3$

; Copies bc bytes from hl to de.
copy:
	ld	a, b
	or	c
	ret	z
	ld	a, (hl+)
	ld	(de), a
	inc	de
	dec	bc
	jr	copy

; Copies the screen's rows from hl into the 32-byte rows of the map at 0x9800.
copy_screen:
	ld	de, #0x9800
	ld	c, #SCREEN_HEIGHT
1$:	ld	b, #SCREEN_WIDTH
2$:	ld	a, (hl+)
	ld	(de), a
	inc	de
	dec	b
	jr	nz, 2$
	ld	a, e
	add	a, #32 - SCREEN_WIDTH
	ld	e, a
	jr	nc, 3$
	inc	d
3$:	dec	c
	jr	nz, 1$
	ret

tiles:
	.incbin	"tiles.bin"
tiles_end:
tiles_bank1:
	.incbin	"tiles_bank1.bin"
tiles_bank1_end:
map:
	.incbin	"map.bin"
attributes:
	.incbin	"attributes.bin"
palettes:
	.incbin	"palettes.bin"
palettes_end:
