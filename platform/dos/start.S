// Start-up of the .COM programs, the handlers DOS calls, and the plain
// real-mode calls through which the C++ code reaches DOS, the multiplex
// interrupt, the memory managers and the XMS driver.
//
// The compiler's code is 32-bit-register code in real mode (g++ -m16): it needs
// a 386. Flat access to memory is the business of the flat mode the C++ code
// chooses (flat_mode.cpp); up to the processor test this file is 8086 code.

#undef i386  // the compiler predefines it; here it names the processor
#include "platform/dos/layout.h"

        .code16
        .section .startup, "ax"
        .globl _start

// ---- Entry: plain 8086 code until the processor is known. DS, ES and SS are
// the PSP's segment, SP the top of the block DOS gave us, at most 64 KiB.
        .arch i8086
_start:
        mov     $0x3000, %ax            // DOS before 3.0 lacks calls we rely on (5Ah, 68h)
        int     $0x21
        cmp     $3, %al
        jae     1f
        mov     $dosMessage, %dx        // 09h and int 20h: DOS 1 has neither 40h nor 4Ch
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C00 | kExitCannotRun, %ax
        int     $0x21
        int     $0x20
1:      pushf
        pop     %ax
        mov     %ax, %cx
        and     $0xFFFF & ~kFlags8086Nibble, %ax  // an 8086 or 80186 keeps them set
        push    %ax
        popf
        pushf
        pop     %ax
        and     $kFlags8086Nibble, %ax
        cmp     $kFlags8086Nibble, %ax
        je      refuseProcessor
        .arch i286
        smsw    %ax                     // protection on: a virtual-8086 monitor runs us, so a 386;
        and     $kCr0ProtectionEnable, %al  // its flags need not show the 386's bits
        mov     %al, %dl
        jnz     2f
        mov     %cx, %ax
        or      $kFlags8086Nibble, %ax  // an 80286 in real mode keeps them clear
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        and     $kFlags8086Nibble, %ax
        jz      refuseProcessor

        // The block must hold the image and its stack before either is touched:
        // a shell-out from another program may give us less than that.
2:      mov     %cs, %ax
        add     $__image_paragraphs, %ax
        jc      refuseMemory
        cmp     %ds:kPspMemoryTop, %ax
        ja      refuseMemory
        mov     $__image_paragraphs, %bx  // give DOS back what lies above us
        mov     $0x4A, %ah
        int     $0x21
        jc      refuseMemory

        .arch i386
        cld
        movl    $__stack_top, %esp
        mov     $__bss_start, %di       // four bytes a step: com.ld aligns both ends
        mov     $__bss_end, %cx
        sub     %di, %cx
        shr     $2, %cx
        xor     %eax, %eax
        rep stosl
        mov     %dl, namefitVirtual86

        mov     %cs, namefitCodeSegment
        calll   namefitMain
        mov     $0x4C00 | kExitNoReturn, %ax  // not reached: namefitMain ends the process
        int     $0x21

        .arch i8086
refuseProcessor:
        mov     $processorMessage, %dx
        mov     $processorMessageEnd - processorMessage, %cx
        jmp     refuse
refuseMemory:
        mov     $memoryMessage, %dx
        mov     $memoryMessageEnd - memoryMessage, %cx
refuse:
        mov     $0x40, %ah
        mov     $1, %bx                 // standard output
        int     $0x21
        mov     $0x4C00 | kExitCannotRun, %ax
        int     $0x21
        .arch i386

dosMessage:
        .ascii  "DOS 3.0 or later required\r\n$"
processorMessage:
        .ascii  "CPU 80386 or later required\r\n"
processorMessageEnd:
        .globl  namefitMemoryMessage    // also where a flat mode finds too little memory
namefitMemoryMessage:
memoryMessage:
        .ascii  "Not enough memory to start\r\n"
memoryMessageEnd:
        .globl  namefitMemoryMessageBytes
namefitMemoryMessageBytes:
        .word   memoryMessageEnd - memoryMessage

// ---- Plain calls out. Each takes a pointer to a call's registers (a frame
// of kFrameBytes), loads them, makes the call and stores them back. DOS
// returns on our stack, so the frame's address is found there.
        .text
.macro callWithRegisters instruction:vararg
        saveCalleeRegisters
        movl    kFirstArgument(%esp), %ebp
        push    %ds
        push    %es
        generalRegisters load, %ebp
        movw    kFrameEs(%ebp), %es
        movw    kFrameDs(%ebp), %ds
        \instruction
        pushfw
        mov     %sp, %bp
        movl    3 * 2 + kFirstArgument(%bp), %ebp  // past the flags, ES and DS pushed here
        generalRegisters store, %ebp
        movw    %ds, kFrameDs(%ebp)
        movw    %es, kFrameEs(%ebp)
        popw    kFrameFlags(%ebp)
        pop     %es
        pop     %ds
        cld
        restoreCalleeRegisters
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

// Int 24h: never ask "Abort, Retry, Fail?". Note the number, answer Fail where
// DOS allows it (AH bit 3). Where it does not, DOS would turn Fail into Abort
// and end the program itself; Ignore would let DOS go on with a sector it does
// not have. So we go back to the program as if the call had failed: drop DOS's
// return, take back the caller's registers that DOS pushed below it, let DOS
// settle with a call above 0Ch (54h: ask the verify flag), and return from
// the caller's int 21h with carry set and 83 ("failed through int 24h").
        .globl  namefitCriticalHandler
namefitCriticalHandler:
        push    %bx
        mov     %di, %bx
        mov     $kCriticalNoted >> 8, %bh
        mov     %bx, %cs:namefitCriticalError
        pop     %bx
        test    $kCriticalFailAllowed, %ah
        jz      1f
        mov     $kCriticalFail, %al
        iret
1:      add     $3 * 2, %sp             // IP, CS and flags of DOS's int 24h
        pop     %ax
        pop     %bx
        pop     %cx
        pop     %dx
        pop     %si
        pop     %di
        pop     %bp
        pop     %ds
        pop     %es
        mov     $0x54, %ah
        int     $0x21
        mov     $kErrorFailedThroughCritical, %ax
        push    %bp
        mov     %sp, %bp
        orb     $kFlagsCarry, 3 * 2(%bp)  // past BP, IP and CS: the flags of the caller's int 21h
        pop     %bp
        iret

// Int 23h: DOS calls it at the point of the DOS call, where DOS may be called
// again. namefitOnBreak takes the way out or returns, and then DOS goes on.
// Before the run has armed it, Ctrl-C is handled as it would be without us.
        .globl  namefitBreakHandler
namefitBreakHandler:
        cmpb    $0, %cs:namefitBreakArmed
        jne     1f
        ljmp    *%cs:namefitFormerBreak
1:      saveAllRegisters
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cld
        calll   namefitRegainFlatAccess
        calll   namefitOnBreak
        restoreAllRegisters
        iret

// The terminate address at PSP:0Ah: where DOS goes once it has ended the
// program, whoever asked (a Ctrl-C through DOS's own handler, Abort after a
// critical error). DOS has put back the vectors 22h to 24h and is on our
// parent's stack; what DOS knows nothing of goes back here: the XMS block,
// its lock and our A20 enable, and the flat mode's own vectors. Then on to
// the parent. Our own way out releases all that itself and unhooks first.
namefitTerminateHandler:
        push    %ax
        push    %dx
        push    %ds
        mov     %cs, %ax
        mov     %ax, %ds
        mov     namefitXmsHandle, %dx
        test    %dx, %dx
        jz      1f
        mov     $kXmsUnlock, %ah        // a locked block is not freed
        lcall   *namefitXmsEntry
        mov     namefitXmsHandle, %dx
        mov     $kXmsFree, %ah
        lcall   *namefitXmsEntry
        movw    $0, namefitXmsHandle
1:      cmpb    $0, namefitA20Enabled
        je      2f
        mov     $kXmsDisableA20, %ah    // our local A20 enable back
        lcall   *namefitXmsEntry
        movb    $0, namefitA20Enabled
2:      movzwl  namefitModeTerminate, %eax
        test    %ax, %ax
        jz      3f
        calll   *%eax
3:      xor     %ax, %ax                // DOS set vector 22h from PSP:0Ah: the former one back
        mov     %ax, %ds
        movl    %cs:namefitFormerTerminate, %eax
        movl    %eax, kTerminateVector * kVectorBytes
        pop     %ds
        pop     %dx
        pop     %ax
        ljmp    *%cs:namefitFormerTerminate

        .globl  namefitHookTermination
namefitHookTermination:
        movl    %cs:kPspTerminateAddress, %eax
        movl    %eax, %cs:namefitFormerTerminate
        movw    $namefitTerminateHandler, %cs:kPspTerminateAddress
        mov     %cs, %cs:kPspTerminateAddress + 2
        retl

// Called by the way out, whose DS is our segment in every flat mode; a DPMI
// client's CS cannot be written through.
        .globl  namefitUnhookTermination
namefitUnhookTermination:
        movl    namefitFormerTerminate, %eax
        test    %eax, %eax
        jz      1f
        movl    %eax, kPspTerminateAddress
1:      retl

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
        .globl  namefitModeTerminate
namefitModeTerminate:                   // the flat mode's own release at DOS's termination, 0 for none
        .word   0
        .globl  namefitFormerTerminate
namefitFormerTerminate:                 // the parent's terminate address, PSP:0Ah as DOS set it
        .long   0

        .section .note.GNU-stack, "", @progbits
