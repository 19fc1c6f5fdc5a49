// FREEMEM.COM: prints the size, in paragraphs, of the memory block DOS gave it.
// A .COM gets the largest block there is, so NAMEFIT.COM, started the same way,
// gets a block of this size too.
#include "tool.inc"
        .code16
        .globl  _start
_start:
        mov     %cs, %ax
        dec     %ax
        mov     %ax, %es
        mov     %es:kMcbParagraphs, %ax // the block's size, from its memory control block
        mov     $10, %bx
        xor     %cx, %cx
1:      xor     %dx, %dx
        div     %bx
        push    %dx
        inc     %cx
        test    %ax, %ax
        jnz     1b
2:      pop     %dx
        add     $'0', %dl
        mov     $2, %ah
        int     $0x21
        loop    2b
        mov     $0x4C00, %ax
        int     $0x21
        .section .note.GNU-stack, "", @progbits
