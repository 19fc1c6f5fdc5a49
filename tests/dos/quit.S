// QUIT.COM: ends the emulator at once: qemu through its isa-debug-exit port,
// bochs when "Shutdown" is written to port 8900h.
        .code16
        .globl  _start

        kQemuExit = 0xF4
        kBochsShutdown = 0x8900

_start:
        xor     %al, %al
        out     %al, $kQemuExit
        mov     $kBochsShutdown, %dx
        mov     $shutdown, %si
        mov     $kShutdownLength, %cx
        cld
1:      lodsb
        out     %al, %dx
        loop    1b
2:      hlt
        jmp     2b

shutdown:
        .ascii  "Shutdown"
        kShutdownLength = . - shutdown
        .section .note.GNU-stack, "", @progbits
