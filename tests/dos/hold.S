// HOLD.COM KB PROGRAM [ARGUMENTS]: a shell-out, as a program that runs
// another leaves it: all the conventional memory but KB kilobytes held, in
// one block below them, then PROGRAM run there with ARGUMENTS (EXEC, 4B00h).
// Its status is the program's; "HOLD: ..." and 252 when it cannot hold or
// run, 251 for a bad KB.
#include "tool.inc"
        .code16
        .globl  _start

        kKeptBytes = 0x1000             // this program, its buffers and its stack
        kParagraphsPerKb = 64

_start:
        mov     $kKeptBytes - 2, %sp
        mov     $kKeptBytes / 16, %bx   // keep only the first 4 KiB of our block
        mov     $0x4A, %ah
        int     $0x21
        jc      cannot_hold

        mov     $kPspCommandTail + 1, %si
        call    skip_blanks
        xor     %bx, %bx                // KB, in decimal
1:      lodsb
        sub     $'0', %al
        cmp     $9, %al
        ja      2f
        cbw
        imul    $10, %bx, %bx
        add     %ax, %bx
        jmp     1b
2:      dec     %si
        test    %bx, %bx
        jz      bad_size
        cmp     $640, %bx
        jae     bad_size
        imul    $kParagraphsPerKb, %bx, %bx
        mov     %bx, left

        call    skip_blanks             // the program's name, made ASCIIZ
        mov     $name, %di
3:      lodsb
        cmp     $' ', %al
        jbe     4f
        stosb
        jmp     3b
4:      movb    $0, (%di)
        dec     %si
        mov     $tail + 1, %di          // the rest of the line is its tail
        xor     %cx, %cx
5:      lodsb
        cmp     $'\r', %al
        je      6f
        stosb
        inc     %cx
        jmp     5b
6:      movb    $'\r', (%di)
        mov     %cl, tail

        mov     $0xFFFF, %bx            // the largest free block: all but KB of it held
        mov     $0x48, %ah
        int     $0x21
        sub     left, %bx
        jbe     cannot_hold
        dec     %bx                     // the free rest's memory control block
        jz      cannot_hold
        mov     $0x48, %ah
        int     $0x21
        jc      cannot_hold
        mov     %ax, held

        mov     %cs, %ax
        mov     %ax, tail_segment
        mov     %ax, fcb1_segment
        mov     %ax, fcb2_segment
        mov     $name, %dx
        mov     $parameters, %bx
        mov     $0x4B00, %ax
        int     $0x21
        push    %cs                     // DOS 2 lost every register but CS:IP here; DOS 3 keeps
        pop     %ds                     // none it does not promise
        push    %cs
        pop     %es
        push    %cs
        pop     %ss
        mov     $kKeptBytes - 2, %sp
        jc      cannot_run

        mov     held, %es
        mov     $0x49, %ah
        int     $0x21
        mov     $0x4D, %ah              // the program's status is ours
        int     $0x21
        mov     $0x4C, %ah
        int     $0x21

bad_size:
        mov     $size_message, %dx
        mov     $0x4CFB, %bx
        jmp     say
cannot_hold:
        mov     $hold_message, %dx
        mov     $0x4CFC, %bx
        jmp     say
cannot_run:
        mov     $run_message, %dx
        mov     $0x4CFC, %bx
say:    mov     $9, %ah
        int     $0x21
        mov     %bx, %ax
        int     $0x21

skip_blanks:
        cmpb    $' ', (%si)
        jne     7f
        inc     %si
        jmp     skip_blanks
7:      ret

left:   .word   0                       // paragraphs to leave free
held:   .word   0
parameters:                             // EXEC's parameter block
        .word   0                       // a copy of our environment
        .word   tail
tail_segment:
        .word   0
        .word   kPspFcb1                // our own FCBs
fcb1_segment:
        .word   0
        .word   kPspFcb2
fcb2_segment:
        .word   0
size_message:
        .ascii  "HOLD: KB must be 1 to 639\r\n$"
hold_message:
        .ascii  "HOLD: cannot hold that memory\r\n$"
run_message:
        .ascii  "HOLD: cannot run the program\r\n$"
name:   .space  80
tail:   .space  128
        .section .note.GNU-stack, "", @progbits
