// Unreal mode's part that the processor demands in assembly: the moment in
// protected mode that gives the data segment registers a 4 GiB limit, and the
// fault handlers that give it back when a driver took it away.
#include "platform/dos/layout.h"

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
        orb     $kCr0ProtectionEnable, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     $kUnrealData, %dx
        mov     %dx, %ds
        mov     %dx, %es
        mov     %dx, %fs
        mov     %dx, %gs
        mov     %dx, %ss
        andb    $0xFF & ~kCr0ProtectionEnable, %al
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

// A driver that switches modes at interrupt time (a disk cache inside its IRQ
// handler) may leave real-mode limits behind, and our next access above 64 KiB
// faults. In real mode #GP is vector 0Dh and #SS 0Ch, shared with IRQ 5 and
// IRQ 4: the interrupt controller's in-service register tells them apart. A
// fault: flat access again, and the instruction runs again; an IRQ: on to the
// handler that was there before us.

.macro faultHandler irqBit, former
        push    %ax
        mov     $kPicReadInService, %al
        out     %al, $kPicMaster
        in      $kPicMaster, %al
        mov     %al, %ah
        mov     $kPicReadRequests, %al
        out     %al, $kPicMaster
        test    $\irqBit, %ah
        pop     %ax
        jnz     1f
        calll   namefitEnterUnreal
        iret
1:      ljmp    *%cs:\former
.endm

stackFault:
        faultHandler (1 << (kStackFaultVector - kMasterIrqBase)), formerStackFault      // IRQ 4
generalFault:
        faultHandler (1 << (kGeneralFaultVector - kMasterIrqBase)), formerGeneralFault  // IRQ 5

// Vectors written directly, interrupts off: the terminate handler undoes them
// where DOS may no longer be called.
        .globl  namefitHookFaults
namefitHookFaults:
        pushfl
        cli
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        movl    kStackFaultVector * kVectorBytes, %eax
        movl    %eax, %cs:formerStackFault
        movl    kGeneralFaultVector * kVectorBytes, %eax
        movl    %eax, %cs:formerGeneralFault
        movw    $stackFault, kStackFaultVector * kVectorBytes
        mov     %cs, kStackFaultVector * kVectorBytes + 2
        movw    $generalFault, kGeneralFaultVector * kVectorBytes
        mov     %cs, kGeneralFaultVector * kVectorBytes + 2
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
        movl    %eax, kGeneralFaultVector * kVectorBytes
        movl    %cs:formerStackFault, %eax
        movl    %eax, kStackFaultVector * kVectorBytes
        movl    $0, %cs:formerGeneralFault
1:      pop     %ds
        popfl
        retl

        .data
        .balign 8
gdt:
        .quad   0
        descriptor 0, kLargestLimit, kAccessData, kGranularity4K  // kUnrealData: 16-bit, as real mode wants
gdtr:
        .word   2 * kDescriptorBytes - 1
        .long   0
formerStackFault:
        .long   0
formerGeneralFault:
        .long   0

        .section .note.GNU-stack, "", @progbits
