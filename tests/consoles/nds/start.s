@ The ARM9's entry and the data to show, in the order the linker script lays them out: the
@ loader copies the whole binary to main RAM and jumps to its first word.
        .section .start, "ax"
        .arm
        .global _start
_start:
        ldr     sp, =0x023FF000         @ top of main RAM, below what the loader keeps there
        bl      show_tiles
1:      b       1b

        .section .rodata
        .balign 4
        .global tiles, tiles_end, map, palettes, palettes_end, extended, extended_end
tiles:  .incbin "tiles.bin"
tiles_end:
        .balign 4
map:    .incbin "map.bin"
        .balign 4
palettes:
        .incbin "palettes.bin"
palettes_end:
        .balign 4
extended:
        .incbin "extended.bin"
extended_end:
