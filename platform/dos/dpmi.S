// The DPMI client's machine code (dpmi.cpp tells the story): becoming a
// client, the one gate to the host (int 31h), the real-mode Ctrl-C handler.
//
// The code segment stays 16-bit whatever the client's bitness: the host gives
// a 16-bit selector for our real-mode CS, and g++ -m16 code runs there as it
// runs in real mode. Data, extra and stack segments are one selector of our
// own with our segment's base and a 4 GiB limit, so pointers keep their
// meaning: offsets from the program's segment, reaching all of memory.
//
// That selector is a 32-bit (B=1) stack segment for either client width. The
// compiler's code addresses the stack through the whole ESP, and coming back
// from ring 0 to a 16-bit stack segment the processor restores only SP: the
// upper half keeps whatever the host's ring-0 stack had there. Some hosts
// keep that half clear on purpose; with B=1 every host must give ESP back
// whole, and ours never has a nonzero upper half.
#include "platform/dos/layout.h"

        .code16
        .text

// ---- Becoming a client (called in real mode, after the 4Ah shrink, which
// leaves DOS the memory the host may ask for its own data).
// Returns AX = 0 when there is no host or it refused us, kDpmiNoMemory when DOS
// had no room for the host's data for us (both still in real mode), else
// kDpmiEntered in protected mode with the flat selector in DS, ES, FS, GS and SS.
        .globl  namefitEnterDpmi
namefitEnterDpmi:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %es
        mov     $0x1687, %ax            // the host's switch entry
        int     $0x2F
        test    %ax, %ax
        jnz     noHost
        and     $kDpmi32BitClients, %bx  // the host takes 32-bit clients (HDPMI32) or 16-bit ones
        mov     %bx, clientWidth
        mov     %di, switchEntry
        mov     %es, switchEntry + 2
        test    %si, %si                // paragraphs the host wants for its own data
        jz      1f
        mov     %si, %bx
        mov     $0x48, %ah
        int     $0x21
        jc      noMemory
        mov     %ax, %es
1:      mov     clientWidth, %ax
        lcallw  *switchEntry
        jc      noHost

        // Protected mode now; ES holds a selector for our PSP, SS and DS ours with 64 KiB.
        xorl    %eax, %eax              // 0000h, one descriptor: base = our segment, limit 4 GiB
        mov     $1, %cx
        int     $0x31
        jc      refused
        mov     %ax, %bx
        movzwl  namefitCodeSegment, %edx
        shll    $4, %edx
        movl    %edx, %ecx
        shrl    $16, %ecx
        mov     $0x0007, %ax            // its base
        int     $0x31
        jc      refused
        mov     $0xFFFF, %cx
        mov     $0xFFFF, %dx
        mov     $0x0008, %ax            // its limit
        int     $0x31
        jnc     2f
        // A host that keeps descriptors inside the 4 GiB: the largest limit from our base.
        movzwl  namefitCodeSegment, %edx
        shll    $4, %edx
        negl    %edx
        decl    %edx
        orl     $kPageBytes - 1, %edx
        subl    $kPageBytes, %edx
        movl    %edx, %ecx
        shrl    $16, %ecx
        mov     $0x0008, %ax
        int     $0x31
        jc      refused
2:      larl    %bx, %ecx               // the host's access rights, as it set them
        shrl    $8, %ecx                // CL: the access byte; CH: granularity and the rest
        orb     $kDefaultBig, %ch       // a 32-bit stack segment
        mov     $0x0009, %ax
        int     $0x31
        jc      refused
        mov     %bx, %ds
        mov     %bx, %ss                // same base: SP stays valid, and from here on
        movzwl  %sp, %esp               // all of ESP (no interrupt comes between the two)
        mov     %bx, %fs
        mov     %bx, %gs
        pop     %cx                     // the caller's ES (our real-mode segment) means nothing now
        mov     %bx, %es
        call    hookDosEnd
        mov     $kDpmiEntered, %ax
        jmp     3f
noMemory:
        mov     $kDpmiNoMemory, %ax
        jmp     4f
noHost:
        xor     %ax, %ax
4:      pop     %es
3:      popl    %edi
        popl    %esi
        popl    %ebx
        retl
// Protected mode but no flat 32-bit segment: nothing can run. Tell DOS
// through the host (DS is still the host's selector for our segment) and end.
refused:
        push    %ds
        pop     %es
        mov     namefitCodeSegment, %ax
        mov     %ax, refusedCall + kRealCallDs
        mov     $0x0300, %ax            // simulate int 21h
        mov     $0x21, %bx
        xor     %cx, %cx
        movl    $refusedCall, %edi
        int     $0x31
        mov     $0x4C00 | kExitCannotRun, %ax
        int     $0x21
refusedMessage:
        .ascii  "The DPMI host gave no 4 GiB 32-bit data segment\r\n"
refusedMessageEnd:

// ---- DOS may end the program by itself, in real mode: another program's
// 4Ch inside one of our DOS calls, DOS's own handlers. Then the host never
// sees its client end and keeps all it gave (memory, descriptors). So at the
// terminate address start.S's handler calls dosEnded, still in real mode,
// which makes our (emptied) PSP current again, gives PSP:0Ah back to the
// parent and goes through a real-mode callback to protected mode, where the
// client ends as a client does, with int 21h 4Ch and the same status: the
// host frees what it gave and ends the PSP once more, which returns to the
// parent. A host without callbacks leaves it as it was.
hookDosEnd:                             // protected mode, DS and ES the flat selector
        push    %ds
        push    %cs
        pop     %ds
        movl    $clientEnd, %esi        // DS:ESI: the protected-mode procedure
        movl    $endCallRegisters, %edi // ES:EDI: the registers it is given
        mov     $0x0303, %ax
        int     $0x31
        pop     %ds
        jc      1f
        mov     %dx, endCallback
        mov     %cx, endCallback + 2
        movw    $dosEnded, namefitModeTerminate
1:      ret

dosEnded:                               // real mode, on our parent's stack, DS our segment
        mov     $0x4D, %ah              // the status DOS ended us with
        int     $0x21
        mov     %al, endStatus
        mov     $0x50, %ah              // our PSP current again: the host's 4Ch ends it, not our parent
        mov     %cs, %bx
        int     $0x21
        movl    namefitFormerTerminate, %eax
        movl    %eax, kPspTerminateAddress  // and returns where DOS would have gone
        lcallw  *endCallback            // does not come back
clientEnd:                              // protected mode, on the host's stack
        mov     %cs:endStatus, %al
        mov     $0x4C, %ah
        int     $0x21

// ---- Int 31h from C++: EAX to EDI of a call's frame loaded, the call made,
// stored back (its segments and flags neither); returns the carry (1: the
// host refused).
        .globl  namefitCallHost
namefitCallHost:
        saveCalleeRegisters
        movl    kFirstArgument(%esp), %ebp
        pushl   %ebp
        generalRegisters load, %ebp
        int     $0x31
        popl    %ebp
        generalRegisters store, %ebp
        sbbl    %eax, %eax
        negl    %eax
        cld
        restoreCalleeRegisters
        retl

// ---- Int 23h for a client, run in real mode by DOS: notes the Ctrl-C for
// the code in protected mode to act on once the DOS call is back, and lets
// DOS go on. Nothing here may touch our protected-mode state.
        .globl  namefitClientBreakHandler
namefitClientBreakHandler:
        movb    $1, %cs:namefitClientBreak
        iret

        .data
        .globl  namefitClientBreak
namefitClientBreak:
        .byte   0
        .balign 2
clientWidth:
        .word   0
switchEntry:
        .word   0, 0
endCallback:                            // the real-mode callback's segment:offset
        .word   0, 0
endStatus:
        .byte   0
        .balign 4
endCallRegisters:                       // what the host fills for the callback
        .fill   kRealCallBytes, 1, 0
refusedCall:                            // int 21h 40h: the message to standard output
        .long   0, 0, 0, 0              // EDI, ESI, EBP, reserved
        .long   1                       // EBX: standard output
        .long   refusedMessage          // EDX
        .long   refusedMessageEnd - refusedMessage  // ECX
        .long   0x4000                  // EAX
        .word   kFlagsInterrupt | kFlagsAlwaysOne
        .word   0, 0, 0, 0, 0, 0, 0, 0  // ES, DS (set when it is made), FS, GS, CS:IP, SS:SP (the host's)
        .if     . - refusedCall != kRealCallBytes
        .error  "the host reads kRealCallBytes"
        .endif

        .section .note.GNU-stack, "", @progbits
