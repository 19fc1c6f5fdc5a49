// Unreal mode's part that the processor demands in assembly: the moment in
// protected mode that gives the data segment registers a 4 GiB limit.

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

        .data
        .balign 8
gdt:
        .quad   0
        .word   0xFFFF, 0               // limit 15:0, base 15:0
        .byte   0, 0x92, 0x8F, 0        // base 23:16, data read/write, 4 KiB granules and limit 19:16, base 31:24
gdtr:
        .word   15
        .long   0

        .section .note.GNU-stack, "", @progbits
