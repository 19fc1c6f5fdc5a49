// Start-up of the .COM programs, the handlers DOS calls, and the glue through
// which the C++ code calls DOS, the multiplex interrupt and the XMS driver.
//
// The compiler's code is 32-bit-register code in real mode (g++ -m16): it needs
// a 386, real mode proper (no virtual-8086 monitor), and flat data segments
// ("unreal" mode), set up here before namefitMain runs.

#undef i386  // the compiler predefines it; here it names the processor

        .code16
        .section .startup, "ax"
        .globl _start

// ---- Entry: plain 8086 code until the processor is known.
        .arch i8086
_start:
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax            // an 8086 or 80186 keeps flags bits 12 to 15 set
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      refuseProcessor
        mov     %cx, %ax
        or      $0xF000, %ax            // an 80286 in real mode keeps them clear
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        and     $0xF000, %ax
        jz      refuseProcessor
        .arch i386
        smsw    %ax                     // protection enabled: a virtual-8086 monitor runs us,
        and     $1, %al                 // and the C++ code chooses how to go on
        mov     %al, namefitUnderMonitor

        cld
        movl    $__stack_top, %esp
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     $__image_paragraphs, %bx  // give DOS back what lies above us
        mov     $0x4A, %ah
        int     $0x21

        xorl    %eax, %eax
        mov     %cs, %ax
        mov     %ax, namefitCodeSegment
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, gdtr + 2
        calll   enterUnreal
        calll   namefitMain
        mov     $0x4CFF, %ax            // not reached: namefitMain ends the process
        int     $0x21

        .arch i8086
refuseProcessor:
        mov     $processorMessage, %dx
        mov     $processorMessageEnd - processorMessage, %cx
        mov     $0x40, %ah
        mov     $1, %bx
        int     $0x21
        mov     $0x4CFE, %ax
        int     $0x21
        .arch i386

processorMessage:
        .ascii  "CPU 80386 or later required\r\n"
processorMessageEnd:

// ---- Unreal mode: a moment in protected mode loads the data segment registers
// with a 4 GiB limit; back in real mode their bases are set again as usual and
// the limit stays. SS is kept in a register: no stack use while it is changed.
// Under a virtual-8086 monitor there is no such moment: nothing to do.
        .text
enterUnreal:
        cmpb    $0, %cs:namefitUnderMonitor
        je      0f
        retl
0:
        pushfl
        cli
        push    %ds
        push    %es
        push    %fs
        push    %gs
        pushal
        mov     %ss, %cx
        lgdtl   %cs:gdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     $8, %dx
        mov     %dx, %ds
        mov     %dx, %es
        mov     %dx, %fs
        mov     %dx, %gs
        mov     %dx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %cx, %ss
        popal
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popfl
        retl

// ---- Calls out. Each takes a pointer to the registers (ax, bx, cx, dx, si, di,
// ds, es, flags: 16 bits each), loads them, makes the call and stores them back.
// Flat access is set up again afterwards, in case a driver switched modes.
.macro callWithRegisters instruction:vararg
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        movl    %ebp, %cs:callFrame
        push    %ds
        push    %es
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        movw    14(%ebp), %es
        movw    12(%ebp), %ds
        \instruction
        pushfw
        movl    %cs:callFrame, %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        movw    %ds, 12(%ebp)
        movw    %es, 14(%ebp)
        popw    16(%ebp)
        pop     %es
        pop     %ds
        cld
        calll   enterUnreal
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
.endm

        .globl  namefitCallDos
namefitCallDos:
        callWithRegisters int $0x21

        .globl  namefitCallMultiplex
namefitCallMultiplex:
        callWithRegisters int $0x2F

        .globl  namefitCallXms
namefitCallXms:
        callWithRegisters lcall *%cs:namefitXmsEntry

// ---- Handlers DOS calls.

// Int 24h: never ask "Abort, Retry, Fail?". Note the number, answer Fail.
        .globl  namefitCriticalHandler
namefitCriticalHandler:
        push    %bx
        mov     %di, %bx
        mov     $1, %bh
        mov     %bx, %cs:namefitCriticalError
        pop     %bx
        mov     $3, %al
        iret

// Int 23h: DOS calls it at the point of the DOS call, where DOS may be called
// again. namefitOnBreak takes the way out or returns, and then DOS goes on.
        .globl  namefitBreakHandler
namefitBreakHandler:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cld
        calll   namefitOnBreak
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        iret

        .data
        .balign 8
gdt:
        .quad   0
        .word   0xFFFF, 0               // limit 15:0, base 15:0
        .byte   0, 0x92, 0x8F, 0        // base 23:16, data read/write, 4 KiB granules and limit 19:16, base 31:24
gdtr:
        .word   15
        .long   0
callFrame:
        .long   0
        .globl  namefitXmsEntry
namefitXmsEntry:
        .long   0
        .globl  namefitCodeSegment
namefitCodeSegment:
        .word   0
        .globl  namefitUnderMonitor
namefitUnderMonitor:
        .byte   0

        .section .note.GNU-stack, "", @progbits
