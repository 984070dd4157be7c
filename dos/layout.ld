/* FOLIO.EXE: a two-segment MZ executable, written whole by this script.
 *
 *   file offset 0    the MZ header, 32 bytes (two paragraphs)
 *               20h  code: CS:0 onwards, entry at `start`
 *               ...  stored data, on a paragraph: DS:0 onwards (rodata, data)
 *   in memory        then bss, the one ViewerState and an 8 KB stack in the
 *                    same segment: DS = ES = SS
 *
 * Code and data both start at offset 0 of their own segment, so their
 * addresses overlap; the file places them one after the other (load
 * addresses), and llvm-objcopy -O binary writes it as it stands.
 * Ref: the MZ header, words at 00h..1Ah: signature, bytes in the last
 * 512-byte page, pages, relocations, header paragraphs, minimum and maximum
 * paragraphs past the file, SS, SP, checksum, IP, CS, relocation table
 * offset, overlay number. SS and CS count paragraphs from the end of the
 * header; DOS adds the load segment. No relocations are needed: the code
 * takes its data segment from SS.
 */
OUTPUT_FORMAT("elf32-i386")
ENTRY(start)

HEADER_SIZE = 0x20;
STACK_SIZE = 0x2000;

SECTIONS
{
    .header 0 : AT(0) {
        SHORT(0x5A4D)
        SHORT(FILE_SIZE % 512)
        SHORT((FILE_SIZE + 511) / 512)
        SHORT(0)
        SHORT(HEADER_SIZE / 16)
        SHORT(EXTRA_PARAGRAPHS)
        SHORT(EXTRA_PARAGRAPHS)
        SHORT(DATA_PARAGRAPH)
        SHORT(__stack_top)
        SHORT(0)
        SHORT(start)
        SHORT(0)
        SHORT(0x1C)
        SHORT(0)
        . = HEADER_SIZE;
    }

    .text 0 : AT(HEADER_SIZE) {
        *(.text.start)
        *(.text .text.*)
    }
    CODE_SIZE = SIZEOF(.text);

    /* Offset 0 of the data segment holds no object: a pointer to it would
       equal nullptr. */
    .data 0 : AT(ALIGN(HEADER_SIZE + CODE_SIZE, 16)) {
        LONG(0) LONG(0) LONG(0) LONG(0)
        *(.rodata .rodata.*)
        *(.data .data.*)
        /* The manuscript block, a section of its own where the reader is
           built for ELF; here it is stored data like any other, and the
           last of it: the binder finds it where the load image ends, less
           the padding below, in the data segment SS names. Nothing may
           come after it. */
        *(.folio.manuscript)
        . = ALIGN(16);
    }
    DATA_PARAGRAPH = (LOADADDR(.data) - HEADER_SIZE) / 16;
    FILE_SIZE = LOADADDR(.data) + SIZEOF(.data);

    /* Memory past the file: cleared by the start-up code. The ViewerState
       comes here too (its section renamed by the build): the reader makes
       it anew at start, so its bytes need no room in the file. */
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
        . += STACK_SIZE;
        __stack_top = .;
    }
    EXTRA_PARAGRAPHS = (__stack_top - SIZEOF(.data) + 15) / 16;

    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

ASSERT(CODE_SIZE <= 0x10000, "FOLIO.EXE: the code passes 64 KB")
ASSERT(__stack_top <= 0xFFF0, "FOLIO.EXE: data and stack pass FFF0h")
ASSERT(SIZEOF(.init_array) == 0, "FOLIO.EXE: static constructors (.init_array) are not run on DOS")
