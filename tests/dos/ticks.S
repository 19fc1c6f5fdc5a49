// TICKS.COM: the first run stays resident over int 08h (the timer's IRQ 0)
// and counts its entries, and those entered with IF set, which hardware
// never does: a reflection that enables interrupts first lets the next
// interrupt in before the handler expects it. Each later run prints the two
// counts since the last and sets them to zero, in hex:
//   TICKS=00C3 IF=0000
        .code16
        .globl  _start

        kInterruptFlag = 0x200
        kEnvironment = 0x2C             // PSP: the environment's segment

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
        mov     kEnvironment, %es
        mov     $0x49, %ah
        int     $0x21
        mov     $installed, %dx
        mov     $9, %ah
        int     $0x21
        mov     $(resident_end - _start + 0x100 + 15) / 16, %dx
        mov     $0x3100, %ax
        int     $0x21

report: sub     $hook - entries, %bx    // ES:BX: the resident counts
        cli
        mov     %es:(%bx), %ax
        mov     %es:2(%bx), %dx
        movw    $0, %es:(%bx)
        movw    $0, %es:2(%bx)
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

// AX as four hex digits.
word:   mov     $4, %cx
2:      rol     $4, %ax
        push    %ax
        push    %cx
        and     $0x0F, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     3f
        add     $'A' - '9' - 1, %al
3:      mov     %al, %dl
        mov     $2, %ah
        int     $0x21
        pop     %cx
        pop     %ax
        loop    2b
        ret

// The $-terminated text at DS:DX.
text:   mov     $9, %ah
        int     $0x21
        ret

installed:
        .ascii  "TICKS: resident\r\n$"
ticks:  .ascii  "TICKS=$"
if:     .ascii  " IF=$"
eol:    .ascii  "\r\n$"
        .section .note.GNU-stack, "", @progbits
