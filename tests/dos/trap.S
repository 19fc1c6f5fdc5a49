// TRAP.COM: stays resident over int 21h and ends whichever program opens
// (3Dh) a file whose name ends in TRAP.LST, from inside that call: its open
// becomes a 4CEEh, as DOS ends a program on Ctrl-C or Abort while it waits
// in a DOS call. What the program set up must then come back through its
// terminate address alone, in every way into flat memory.
#include "tool.inc"
        .code16
        .globl  _start

        kOpen = 0x3D
        kEndWith238 = 0x4CEE

_start:
        jmp     install

old21:  .word   0, 0
marker: .ascii  "TRAP.LST"
        kMarkerLength = . - marker

hook:
        cmp     $kOpen, %ah
        jne     chain
        pushf
        push    %si
        push    %di
        push    %cx
        push    %es
        push    %ax
        cld
        mov     %dx, %si                // past the ASCIIZ name's end
1:      lodsb
        test    %al, %al
        jnz     1b
        sub     $kMarkerLength + 1, %si // its last eight bytes
        push    %cs
        pop     %es
        mov     $marker, %di
        mov     $kMarkerLength, %cx
        repe cmpsb
        pop     %ax
        jne     2f
        mov     $kEndWith238, %ax       // DOS ends the caller: it never returns here
2:      pop     %es
        pop     %cx
        pop     %di
        pop     %si
        popf
chain:  ljmp    *%cs:old21
resident_end:

install:
        mov     $0x3521, %ax
        int     $0x21
        mov     %bx, old21
        mov     %es, old21 + 2
        mov     $hook, %dx
        mov     $0x2521, %ax
        int     $0x21
        stay_resident installed, resident_end

installed:
        .ascii  "TRAP: resident\r\n$"
        .section .note.GNU-stack, "", @progbits
