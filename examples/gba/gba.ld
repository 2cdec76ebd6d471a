/* The GBA's memory for a cartridge program: code and constant data in ROM, variables in IWRAM,
   large buffers in EWRAM. */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(_start)

MEMORY {
    rom   (rx)  : ORIGIN = 0x08000000, LENGTH = 32M
    ewram (rwx) : ORIGIN = 0x02000000, LENGTH = 256K
    iwram (rwx) : ORIGIN = 0x03000000, LENGTH = 32K - 256 /* the top holds the stacks */
}

SECTIONS {
    .text : {
        KEEP(*(.header))
        *(.text .text.*)
    } > rom
    .rodata : ALIGN(4) {
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > rom
    .data : ALIGN(4) {
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > iwram AT > rom
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > iwram
    .ewram (NOLOAD) : ALIGN(4) {
        *(.ewram .ewram.*)
    } > ewram
    /DISCARD/ : { *(.ARM.exidx* .ARM.attributes .comment) }
}
