// TICKS.COM: the first run stays resident over int 08h (the timer's IRQ 0)
// and counts its entries, and those entered with IF set, which hardware
// never does: a reflection that enables interrupts first lets the next
// interrupt in before the handler expects it. Each later run prints the two
// counts since the last and sets them to zero, in hex:
//   TICKS=00C3 IF=0000
#include "tool.inc"
        .code16
        .globl  _start

        kInterruptFlag = 0x200

_start:
        jmp     start

signature:
        .ascii  "TICKS"
        kSignatureLength = . - signature
old08:  .word   0, 0
entries:
        .word   0
enabled:
        .word   0

hook:
        push    %ax
        pushf                           // IF as the handler was entered
        pop     %ax
        incw    %cs:entries
        test    $kInterruptFlag, %ax
        jz      1f
        incw    %cs:enabled
1:      pop     %ax
        ljmp    *%cs:old08              // its iret gives back the interrupted flags
resident_end:

start:
        mov     $0x3508, %ax
        int     $0x21                   // ES:BX: the handler now in place
        mov     $signature, %si
        lea     signature - hook(%bx), %di
        mov     $kSignatureLength, %cx
        cld
        repe cmpsb
        je      report

        mov     %bx, old08
        mov     %es, old08 + 2
        mov     $hook, %dx
        mov     $0x2508, %ax
        int     $0x21
        stay_resident installed, resident_end

report: sub     $hook - entries, %bx    // ES:BX: the resident counts
        cli
        mov     %es:(%bx), %ax
        mov     %es:enabled - entries(%bx), %dx
        movw    $0, %es:(%bx)
        movw    $0, %es:enabled - entries(%bx)
        sti
        push    %dx
        push    %ax
        mov     $ticks, %dx
        call    text
        pop     %ax
        call    word
        mov     $if, %dx
        call    text
        pop     %ax
        call    word
        mov     $eol, %dx
        call    text
        mov     $0x4C00, %ax
        int     $0x21

        printing_routines

installed:
        .ascii  "TICKS: resident\r\n$"
ticks:  .ascii  "TICKS=$"
if:     .ascii  " IF=$"
eol:    .ascii  "\r\n$"
        .section .note.GNU-stack, "", @progbits
