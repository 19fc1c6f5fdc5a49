// Unreal mode's part that the processor demands in assembly: the moment in
// protected mode that gives the data segment registers a 4 GiB limit, and the
// fault handlers that give it back when a driver took it away.

        .code16
        .text

// Back in real mode the bases are set again as usual and the limit stays. SS is
// kept in a register: no stack use while it is changed. Interrupts are off
// throughout; the flags come back as they were.
        .globl  namefitEnterUnreal
namefitEnterUnreal:
        pushfl
        cli
        push    %ds
        push    %es
        push    %fs
        push    %gs
        pushal
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, %cs:gdtr + 2      // the table's linear address
        mov     %ss, %cx
        lgdtl   %cs:gdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     $kFlatData, %dx
        mov     %dx, %ds
        mov     %dx, %es
        mov     %dx, %fs
        mov     %dx, %gs
        mov     %dx, %ss
        andb    $0xFE, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %cx, %ss
        popal
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popfl
        retl

        .set    kFlatData, 8            // the table's one data descriptor

// A driver that switches modes at interrupt time (a disk cache inside its IRQ
// handler) may leave real-mode limits behind, and our next access above 64 KiB
// faults. In real mode #GP is vector 0Dh and #SS 0Ch, shared with IRQ 5 and
// IRQ 4: the interrupt controller's in-service register tells them apart. A
// fault: flat access again, and the instruction runs again; an IRQ: on to the
// handler that was there before us.
        .set    kPic, 0x20
        .set    kReadInService, 0x0B    // OCW3s
        .set    kReadRequests, 0x0A     // what a read gives by default

.macro faultHandler irqBit, former
        push    %ax
        mov     $kReadInService, %al
        out     %al, $kPic
        in      $kPic, %al
        mov     %al, %ah
        mov     $kReadRequests, %al
        out     %al, $kPic
        test    $\irqBit, %ah
        pop     %ax
        jnz     1f
        calll   namefitEnterUnreal
        iret
1:      ljmp    *%cs:\former
.endm

stackFault:
        faultHandler 0x10, formerStackFault
generalFault:
        faultHandler 0x20, formerGeneralFault

// Vectors written directly, interrupts off: the terminate handler undoes them
// where DOS may no longer be called.
        .globl  namefitHookFaults
namefitHookFaults:
        pushfl
        cli
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        movl    0x0C * 4, %eax
        movl    %eax, %cs:formerStackFault
        movl    0x0D * 4, %eax
        movl    %eax, %cs:formerGeneralFault
        movw    $stackFault, 0x0C * 4
        mov     %cs, 0x0C * 4 + 2
        movw    $generalFault, 0x0D * 4
        mov     %cs, 0x0D * 4 + 2
        pop     %ds
        popfl
        retl

        .globl  namefitUnhookFaults
namefitUnhookFaults:
        pushfl
        cli
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        movl    %cs:formerGeneralFault, %eax
        test    %eax, %eax
        jz      1f
        movl    %eax, 0x0D * 4
        movl    %cs:formerStackFault, %eax
        movl    %eax, 0x0C * 4
        movl    $0, %cs:formerGeneralFault
1:      pop     %ds
        popfl
        retl

        .data
        .balign 8
gdt:
        .quad   0
        .word   0xFFFF, 0               // limit 15:0, base 15:0
        .byte   0, 0x92, 0x8F, 0        // base 23:16, data read/write, 4 KiB granules and limit 19:16, base 31:24
gdtr:
        .word   15
        .long   0
formerStackFault:
        .long   0
formerGeneralFault:
        .long   0

        .section .note.GNU-stack, "", @progbits
