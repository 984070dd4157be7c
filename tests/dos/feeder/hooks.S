// FEED.COM's entry and its interrupt stubs.
//
// A .COM starts with CS = DS = ES = SS = its program segment prefix, the
// code at offset 100h. The stubs below catch int 16h, 17h, 21h and 28h of
// the program the feeder runs: each saves the caller's registers in its own
// record, moves to the feeder's handler stack (the caller's SS is the
// program's), calls the C++ handler with the record, and then returns with
// the record as the handler left it, or passes the call on to the vector
// it replaced, untouched.

    .code16
    .section .text.start, "ax", @progbits
    .globl _start
_start:
    cld
    movw $__bss_start, %di              // DOS clears nothing past the file; the
    movw $__image_end, %cx              // stack DOS gave lies above all of it
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movl $mainStackTop, %esp
    xorl %ebp, %ebp
    calll feedMain                      // returns the exit code in AL
    movb $0x4C, %ah
    int $0x21

// LOADFRAME n: the registers from the record feedFrame<n>, DS last.
.macro LOADFRAME n
    movw %cs:feedFrame\n+16, %es
    movw %cs:feedFrame\n+0, %ax
    movw %cs:feedFrame\n+2, %bx
    movw %cs:feedFrame\n+4, %cx
    movw %cs:feedFrame\n+6, %dx
    movw %cs:feedFrame\n+8, %bp
    movw %cs:feedFrame\n+10, %si
    movw %cs:feedFrame\n+12, %di
    movw %cs:feedFrame\n+14, %ds
.endm

// HOOK n: the stub feedHook<n>, its record feedFrame<n>, the vector it
// replaced feedOld<n> and its handler feedOn<n> (nonzero: pass the call on).
.macro HOOK n
    .globl feedHook\n
feedHook\n:
    movw %ax, %cs:feedFrame\n+0
    movw %bx, %cs:feedFrame\n+2
    movw %cx, %cs:feedFrame\n+4
    movw %dx, %cs:feedFrame\n+6
    movw %bp, %cs:feedFrame\n+8
    movw %si, %cs:feedFrame\n+10
    movw %di, %cs:feedFrame\n+12
    movw %ds, %cs:feedFrame\n+14
    movw %es, %cs:feedFrame\n+16
    movw %sp, %bp
    movw 4(%bp), %ax                    // the caller's flags, under IP and CS
    movw %ax, %cs:feedFrame\n+18
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cmpw $0, depth
    jne 1f
    movw %ss, savedSS
    movl %esp, savedESP
    movw %ax, %ss
    movl $handlerStackTop, %esp
1:  incw depth
    pushl $feedFrame\n
    calll feedOn\n
    addl $4, %esp
    decw depth
    jne 2f
    movw savedSS, %ss
    movl savedESP, %esp
2:  testl %eax, %eax
    jnz 3f
    movw %sp, %bp
    movw %cs:feedFrame\n+18, %ax
    movw %ax, 4(%bp)
    LOADFRAME \n
    iret
3:  LOADFRAME \n
    ljmpw *%cs:feedOld\n
.endm

    HOOK 16
    HOOK 17
    HOOK 21
    HOOK 28

// uint32_t feedExec(pc::Registers* regs): int 21h AX = 4B00h with the
// record's DS:DX and ES:BX. DOS may change any register on the way back, so
// the stack and segments are put back from the code segment. Returns the
// flags (carry: failed) and leaves AX in regs.
    .globl feedExec
feedExec:
    pushal
    pushw %ds
    pushw %es
    movl 40(%esp), %esi
    movw %ss, %cs:execSS
    movl %esp, %cs:execESP
    movw 2(%esi), %bx
    movw 6(%esi), %dx
    movw 16(%esi), %es
    movw $0x4B00, %ax
    int $0x21
    movw %cs:execSS, %ss
    movl %cs:execESP, %esp
    pushfw
    popw %cx
    popw %es
    popw %ds
    movl 36(%esp), %esi
    movw %ax, 0(%esi)
    movzwl %cx, %eax
    movl %eax, 28(%esp)                 // EAX in the pushal frame: the result
    popal
    cld
    retl

    .balign 4
execESP:
    .long 0
execSS:
    .short 0

    .section .bss.hooks, "aw", @nobits
    .balign 4
    .globl feedFrame16, feedFrame17, feedFrame21, feedFrame28
    .globl feedOld16, feedOld17, feedOld21, feedOld28, depth
feedFrame16: .space 20
feedFrame17: .space 20
feedFrame21: .space 20
feedFrame28: .space 20
feedOld16: .long 0
feedOld17: .long 0
feedOld21: .long 0
feedOld28: .long 0
savedESP: .long 0
savedSS: .short 0
depth: .short 0
    .balign 16
    .space 0x1000
handlerStackTop:
    .space 0x1000
mainStackTop:
