// Raising a software interrupt with a register record, for FOLIO.EXE and the
// key feeder alike. Both keep DS = SS in their own code, so DS comes back
// from SS after the call.
//
// Record offsets (pc::Registers): ax 0, bx 2, cx 4, dx 6, bp 8, si 10,
// di 12, ds 14, es 16, flags 18.

    .code16
    .text

// void dosInterrupt(uint32_t number, pc::Registers* regs): as INT number,
// through the vector table.
    .globl dosInterrupt
dosInterrupt:
    pushw %fs
    pushl %ebx
    movzbl 10(%esp), %ebx               // number: past fs, ebx and the return address
    shll $2, %ebx
    pushw $0
    popw %fs
    movl %fs:(%ebx), %ebx
    movl %ebx, 10(%esp)                 // the vector in place of the number
    popl %ebx
    popw %fs
    // fall through

// void dosCallFar(uint32_t target, pc::Registers* regs): loads AX..DI, DS
// and ES, calls the handler at target as INT would (flags pushed, then a far
// call with interrupts off), and stores all ten fields back.
    .globl dosCallFar
dosCallFar:
    pushal                              // 32 bytes
    pushw %ds
    pushw %es                           // target at 40(%esp), regs at 44(%esp)
    movl 40(%esp), %eax
    movl %eax, %cs:farTarget
    movl 44(%esp), %esi
    movw 16(%esi), %es
    movw 2(%esi), %bx
    movw 4(%esi), %cx
    movw 6(%esi), %dx
    movw 8(%esi), %bp
    movw 12(%esi), %di
    movw 0(%esi), %ax
    pushw 14(%esi)
    movw 10(%esi), %si
    popw %ds
    pushfw
    cli
    lcallw *%cs:farTarget
    pushfw
    pushw %ds
    pushw %si
    movw %ss, %si
    movw %si, %ds
    movl 50(%esp), %esi                 // regs, past the three words just pushed
    movw %ax, 0(%esi)
    popw 10(%esi)
    popw 14(%esi)
    popw 18(%esi)
    movw %bx, 2(%esi)
    movw %cx, 4(%esi)
    movw %dx, 6(%esi)
    movw %bp, 8(%esi)
    movw %di, 12(%esi)
    movw %es, 16(%esi)
    popw %es
    popw %ds
    popal
    cld
    retl

    .balign 4
farTarget:
    .long 0
