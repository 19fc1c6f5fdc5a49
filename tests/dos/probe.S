// PROBE.COM: one line of what a finished program must leave as it found it,
// in hex: a checksum of the interrupt vector table, the size of the block DOS
// gave this .COM (the largest free one), the free paragraphs elsewhere in the
// chain of memory control blocks ("BAD" when the chain is broken), and the
// XMS driver's largest and total free kilobytes ("none" without a driver),
// and a DPMI host's private data in paragraphs with its flags (bit 0: 32-bit
// clients), which a client takes from conventional memory.
//   IVT=1A2B BLOCK=8E00 FREE=0012 XMS=7BC0/7BC0 DPMI=none
#include "tool.inc"
        .code16
        .globl  _start
_start:
        mov     $ivt, %dx
        call    text
        xor     %si, %si                // the 256 vectors at 0:0
        mov     %si, %ds
        xor     %ax, %ax
        mov     $512, %cx
1:      rol     $1, %ax                 // rotating, so swapped vectors show too
        add     (%si), %ax
        add     $2, %si
        loop    1b
        push    %cs
        pop     %ds
        call    word

        mov     $block, %dx
        call    text
        mov     %cs, %ax
        dec     %ax
        mov     %ax, %es
        mov     %es:kMcbParagraphs, %ax
        call    word

        mov     $free, %dx
        call    text
        mov     $0x52, %ah              // list of lists at ES:BX
        int     $0x21
        mov     %es:kListFirstMcb(%bx), %ax
        xor     %dx, %dx                // free paragraphs
2:      mov     %ax, %es
        mov     %es:kMcbKind, %cl
        cmp     $'M', %cl
        je      3f
        cmp     $'Z', %cl
        jne     bad
3:      cmpw    $0, %es:kMcbOwner       // owner 0: free
        jne     4f
        add     %es:kMcbParagraphs, %dx
4:      cmp     $'Z', %cl
        je      5f
        add     %es:kMcbParagraphs, %ax
        inc     %ax
        jmp     2b
5:      mov     %dx, %ax
        call    word
        jmp     xms
bad:    mov     $broken, %dx
        call    text

xms:    mov     $xmsfree, %dx
        call    text
        mov     $0x4300, %ax
        int     $0x2f
        cmp     $0x80, %al
        je      6f
        mov     $none, %dx
        call    text
        jmp     host
6:      mov     $0x4310, %ax
        int     $0x2f
        mov     %bx, entry
        mov     %es, entry+2
        mov     $0x08, %ah
        lcall   *entry
        push    %dx
        call    word
        mov     $'/', %dl
        call    char
        pop     %ax
        call    word

host:   mov     $dpmi, %dx
        call    text
        mov     $0x1687, %ax
        int     $0x2f
        test    %ax, %ax
        jz      9f
        mov     $none, %dx
        call    text
        jmp     done
9:      push    %bx
        mov     %si, %ax
        call    word
        mov     $'/', %dl
        call    char
        pop     %ax
        call    word

done:   mov     $eol, %dx
        call    text
        mov     $0x4C00, %ax
        int     $0x21

        printing_routines

entry:  .word   0, 0
ivt:    .ascii  "IVT=$"
block:  .ascii  " BLOCK=$"
free:   .ascii  " FREE=$"
broken: .ascii  "BAD$"
xmsfree: .ascii " XMS=$"
none:   .ascii  "none$"
dpmi:   .ascii  " DPMI=$"
eol:    .ascii  "\r\n$"
        .section .note.GNU-stack, "", @progbits
