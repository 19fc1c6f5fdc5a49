// Start-up of the .COM programs, the handlers DOS calls, and the plain
// real-mode calls through which the C++ code reaches DOS, the multiplex
// interrupt, the memory managers and the XMS driver.
//
// The compiler's code is 32-bit-register code in real mode (g++ -m16): it needs
// a 386. Flat access to memory is the business of the flat mode the C++ code
// chooses (flat_modes.cpp); up to the processor test this file is 8086 code.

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
        smsw    %ax                     // protection enabled: a virtual-8086 monitor runs us
        and     $1, %al
        mov     %al, %dl

        cld
        movl    $__stack_top, %esp
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     %dl, namefitVirtual86
        mov     $__image_paragraphs, %bx  // give DOS back what lies above us
        mov     $0x4A, %ah
        int     $0x21

        mov     %cs, namefitCodeSegment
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

// ---- Plain calls out. Each takes a pointer to the registers (ax, bx, cx, dx,
// si, di, ds, es, flags: 16 bits each), loads them, makes the call and stores
// them back. DOS returns on our stack, so the frame's address is found there.
        .text
.macro callWithRegisters instruction:vararg
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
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
        mov     %sp, %bp
        movl    26(%bp), %ebp           // the frame: past flags, es, ds, four registers, the return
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
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
.endm

        .globl  namefitCallInterrupt21
namefitCallInterrupt21:
        callWithRegisters int $0x21

        .globl  namefitCallInterrupt2F
namefitCallInterrupt2F:
        callWithRegisters int $0x2F

        .globl  namefitCallInterrupt67
namefitCallInterrupt67:
        callWithRegisters int $0x67

        .globl  namefitCallFar
namefitCallFar:
        callWithRegisters lcall *%cs:namefitFarTarget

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
        calll   namefitRegainFlatAccess
        calll   namefitOnBreak
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        iret

        .data
        .globl  namefitFarTarget
namefitFarTarget:
        .long   0
        .globl  namefitCodeSegment
namefitCodeSegment:
        .word   0
        .globl  namefitVirtual86
namefitVirtual86:
        .byte   0

        .section .note.GNU-stack, "", @progbits
