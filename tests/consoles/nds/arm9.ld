/* The ARM9 program as one block for main RAM from 0x02000000: the entry first. */
ENTRY(_start)
SECTIONS
{
    . = 0x02000000;
    .text : { *(.start) *(.text*) *(.rodata*) *(.data*) }
    .bss : { *(.bss*) *(COMMON) }
}
