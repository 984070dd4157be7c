/* FEED.COM: one segment, the image loaded at offset 100h of the program
   segment prefix; bss and both stacks follow it in the same 64 KB. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

SECTIONS
{
    .text 0x100 : {
        *(.text.start)
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __image_end = .;
    }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
ASSERT(__image_end <= 0xFFF0, "FEED.COM: passes 64 KB")
ASSERT(SIZEOF(.init_array) == 0, "FEED.COM: static constructors are not run")
