// QUIT.COM: ends the qemu session at once through its isa-debug-exit port.
        .code16
        .globl  _start
_start:
        xor     %al, %al
        out     %al, $0xF4
1:      hlt
        jmp     1b
        .section .note.GNU-stack, "", @progbits
