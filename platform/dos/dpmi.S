// The DPMI client's machine code (dpmi.cpp tells the story): becoming a
// client, the one gate to the host (int 31h), the real-mode Ctrl-C handler.
//
// The code segment stays 16-bit whatever the client's bitness: the host gives
// a 16-bit selector for our real-mode CS, and g++ -m16 code runs there as it
// runs in real mode. Data, extra and stack segments are one selector of our
// own with our segment's base and a 4 GiB limit, so pointers keep their
// meaning: offsets from the program's segment, reaching all of memory.

        .code16
        .text

// ---- Becoming a client (called in real mode, after the 4Ah shrink, which
// leaves DOS the memory the host may ask for its own data).
// Returns AX = 0 when there is no host or it refused us (still in real mode),
// else in protected mode with the flat selector in DS, ES, FS, GS and SS.
        .globl  namefitEnterDpmi
namefitEnterDpmi:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %es
        mov     $0x1687, %ax
        int     $0x2F
        test    %ax, %ax
        jnz     noHost
        and     $1, %bx                 // the host takes 32-bit clients (HDPMI32) or 16-bit ones
        mov     %bx, clientWidth
        mov     %di, switchEntry
        mov     %es, switchEntry + 2
        test    %si, %si                // paragraphs the host wants for its own data
        jz      1f
        mov     %si, %bx
        mov     $0x48, %ah
        int     $0x21
        jc      noHost
        mov     %ax, %es
1:      mov     clientWidth, %ax
        lcallw  *switchEntry
        jc      noHost

        // Protected mode now; ES holds a selector for our PSP, SS and DS ours with 64 KiB.
        xorl    %eax, %eax              // one descriptor: base = our segment, limit 4 GiB
        mov     $1, %cx
        int     $0x31
        jc      refused
        mov     %ax, %bx
        movzwl  namefitCodeSegment, %edx
        shll    $4, %edx
        movl    %edx, %ecx
        shrl    $16, %ecx
        mov     $0x0007, %ax
        int     $0x31
        jc      refused
        mov     $0xFFFF, %cx
        mov     $0xFFFF, %dx
        mov     $0x0008, %ax
        int     $0x31
        jnc     2f
        // A host that keeps descriptors inside the 4 GiB: the largest limit from our base.
        movzwl  namefitCodeSegment, %edx
        shll    $4, %edx
        negl    %edx
        decl    %edx
        orl     $0xFFF, %edx
        subl    $0x1000, %edx
        movl    %edx, %ecx
        shrl    $16, %ecx
        mov     $0x0008, %ax
        int     $0x31
        jc      refused
2:      mov     %bx, %ds
        mov     %bx, %ss                // same base: SP stays valid
        mov     %bx, %fs
        mov     %bx, %gs
        mov     $1, %ax
        pop     %cx                     // the caller's ES (our real-mode segment) means nothing now
        mov     %bx, %es
        jmp     3f
noHost:
        pop     %es
        xor     %ax, %ax
3:      popl    %edi
        popl    %esi
        popl    %ebx
        retl
// Protected mode but no flat segment: nothing can run. Tell DOS through the
// host (DS is still the host's selector for our segment) and end here.
refused:
        push    %ds
        pop     %es
        mov     namefitCodeSegment, %ax
        mov     %ax, refusedCall + 0x24
        mov     $0x0300, %ax
        mov     $0x21, %bx
        xor     %cx, %cx
        movl    $refusedCall, %edi
        int     $0x31
        mov     $0x4CFE, %ax
        int     $0x21
refusedMessage:
        .ascii  "The DPMI host gave no 4 GiB data segment\r\n"
refusedMessageEnd:

// ---- Int 31h from C++: eax, ebx, ecx, edx, esi, edi in a record, loaded,
// the call made, stored back; returns the carry (1: the host refused).
        .globl  namefitCallHost
namefitCallHost:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp
        pushl   %ebp
        movl    0(%ebp), %eax
        movl    4(%ebp), %ebx
        movl    8(%ebp), %ecx
        movl    12(%ebp), %edx
        movl    16(%ebp), %esi
        movl    20(%ebp), %edi
        int     $0x31
        popl    %ebp
        movl    %eax, 0(%ebp)
        movl    %ebx, 4(%ebp)
        movl    %ecx, 8(%ebp)
        movl    %edx, 12(%ebp)
        movl    %esi, 16(%ebp)
        movl    %edi, 20(%ebp)
        sbbl    %eax, %eax
        negl    %eax
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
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
refusedCall:                            // int 21h 40h: the message to standard output
        .long   0, 0, 0, 0, 1, refusedMessage, refusedMessageEnd - refusedMessage, 0x4000
        .word   0x0202, 0, 0, 0, 0, 0, 0, 0, 0

        .section .note.GNU-stack, "", @progbits
