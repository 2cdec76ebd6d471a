@ The ARM7 idles: the ARM9 alone sets up the display.
        .arm
        .global _start
_start: b       _start
