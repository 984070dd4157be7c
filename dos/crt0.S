// Start-up code of FOLIO.EXE, with its Ctrl+Break, Ctrl+C and critical-error
// handlers.
//
// DOS starts the program with CS:IP and SS:SP from the MZ header (code
// segment, and the data segment's stack top) and DS = ES = the program
// segment prefix. The compiler's code wants DS = ES = SS and the high half
// of ESP zero: pointers to locals and to globals are offsets in one segment.

    .code16
    .section .text.start, "ax", @progbits
    .globl start
start:
    cld
    movw %ss, %ax
    movw %ax, %es                       // ES = data, DS = PSP still
    movzbw 0x80, %cx                    // the command tail: length at PSP:80h,
    cmpw $127, %cx                      // bytes from PSP:81h
    jbe 1f
    movw $127, %cx
1:  movw %cx, %es:dosTailLength
    movw $0x81, %si
    movw $dosTailBytes, %di
    rep movsb
    movw %ax, %ds                       // DS = ES = SS from here on

    movw $__bss_start, %di              // DOS does not clear the memory past the file
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    movl $__stack_top, %esp
    xorl %ebp, %ebp

    movw $0x351B, %ax                   // keep the BIOS's Ctrl+Break vector for the exit
    int $0x21
    movw %bx, dosOldBreak
    movw %es, dosOldBreak+2
    movw %ds, %ax
    movw %ax, %es                       // ES = DS again
    pushw %ds
    pushw %cs                           // DS:DX = each handler in this code
    popw %ds
    movw $breakHandler, %dx
    movw $0x251B, %ax
    int $0x21
    movw $ignoreCtrlC, %dx              // DOS puts int 23h and 24h back itself at the exit
    movw $0x2523, %ax
    int $0x21
    movw $failCriticalError, %dx
    movw $0x2524, %ax
    int $0x21
    popw %ds

    calll _ZN6reader12programEntryEv    // never returns: the reader ends through halt
    movw $0x4CFF, %ax
    int $0x21

// int 1Bh: the BIOS saw Ctrl+Break. Only a flag, kept in the code segment so
// that the handler needs no data segment; the run time takes it.
breakHandler:
    movb $1, %cs:breakFlag
    iret

// int 23h: DOS saw Ctrl+C during one of its calls. Ignored: the program ends
// only through its own exit, which puts the Ctrl+Break vector back.
ignoreCtrlC:
    iret

// int 24h: a critical error (a printer off line, a write-protected disk).
// Fail the call, so that it reports an error instead of asking the user.
failCriticalError:
    movb $3, %al
    iret

breakFlag:
    .byte 0

// bool dosTakeBreak(): true once for each Ctrl+Break.
    .globl dosTakeBreak
dosTakeBreak:
    xorl %eax, %eax
    xchgb %al, %cs:breakFlag
    retl

// void dosRestoreBreak(): the BIOS's Ctrl+Break vector back, before the exit.
    .globl dosRestoreBreak
dosRestoreBreak:
    pushw %ds
    movw dosOldBreak, %dx
    movw dosOldBreak+2, %ax
    movw %ax, %ds
    movw $0x251B, %ax
    int $0x21
    popw %ds
    retl

    .section .data.dos, "aw", @progbits   // filled before the memory past the file is cleared
    .globl dosTailLength, dosTailBytes
dosTailLength:
    .short 0
dosTailBytes:
    .space 128

    .section .bss.dos, "aw", @nobits
dosOldBreak:
    .long 0
