// The VCPI client's machine code: finding the interface, the tables the
// processor needs (GDT, IDT, TSS, page directory), the switches between the
// manager's virtual-8086 mode and our protected mode, and the handlers that
// send hardware interrupts and Ctrl-C across.
//
// Protected mode here runs the same 16-bit code segment (base: our segment,
// so code offsets stay) and a data segment with the same base and a 4 GiB
// limit, so every pointer keeps its meaning. Every DOS, XMS and BIOS service
// is reached by switching back to virtual-8086 mode on our own stack: the
// stack segment there is our segment, so the same offsets address it.
#include "platform/dos/layout.h"

        .code16
        .text

        .set    kIdtEntries, 256
// The block of conventional memory namefitVcpiPrepare is given, 4 KiB aligned.
        .set    kDirectoryOffset, kPageBytes  // after the first page table
        .set    kIdtOffset, 2 * kPageBytes
        .set    kTssOffset, kIdtOffset + kIdtEntries * kGateBytes
        .set    kTablesBytes, kTssOffset + kTssBytes
// The stubs of protected-mode interrupts (below): 8 bytes each; an IRQ's
// stub pushes kIrqStub + its number.
        .set    kStubShift, 3
        .set    kIrqStub, 64
        .set    kReflectedTraps, 5      // int 0 to 4 go on to real mode

// ---- Detection, in virtual-8086 mode: whatever holds int 67h answers VCPI's
// "installed" call, an expanded memory driver by any device name or a VCPI
// server without EMS. Calling int 67h through a null vector would jump to
// nothing; a BIOS's or DOS's default handler returns AH unchanged (DEh).
        .globl  namefitVcpiDetect
namefitVcpiDetect:
        pushl   %ebx                    // the answer's version number lands in BX
        pushl   %esi
        pushl   %edi
        push    %es
        xorl    %eax, %eax
        mov     %ax, %es
        movl    %es:kEmsVector * kVectorBytes, %eax
        testl   %eax, %eax
        jz      noVcpi
        mov     $0xDE00, %ax
        int     $0x67
        test    %ah, %ah
        jnz     noVcpi
        movl    $1, %eax
        jmp     1f
noVcpi:
        xorl    %eax, %eax
1:      pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

// ---- uint32_t namefitVcpiPrepare(uint16_t tableSegment), in virtual-8086
// mode. tableSegment is 4 KiB aligned and holds kTablesBytes: the first page
// table (the manager fills it for the first 4 MiB), the page directory, the
// IDT and the TSS, so that the other modes do not carry them. Fills them, the
// GDT and the block the switch reads. 0 when done, else the manager's error
// in AH.
        .globl  namefitVcpiPrepare
namefitVcpiPrepare:
        saveCalleeRegisters
        push    %es
        movzwl  2 + kFirstArgument(%esp), %eax
        mov     %ax, %es                // all of it cleared
        xor     %di, %di
        xorl    %eax, %eax
        mov     $kTablesBytes / 2, %cx
        rep stosw
        xor     %di, %di
        mov     $gdt + kVcpiServer, %si
        mov     $0xDE01, %ax
        int     $0x67
        test    %ah, %ah
        jnz     prepared
        movl    %ebx, serverEntry

        xorl    %ebp, %ebp              // EBP: our segment's linear address
        mov     %cs, %bp
        shll    $4, %ebp
        movzwl  2 + kFirstArgument(%esp), %eax  // page table and directory, physical:
        movl    %eax, %edx              // the entries the manager just made
        shrl    $8, %edx                // linear page number of the table
        movl    %es:(,%edx,kPageEntryBytes), %ebx
        andw    $kPageFrameLow, %bx
        orb     $kPageFlags, %bl
        movl    %es:kPageEntryBytes(,%edx,kPageEntryBytes), %ecx
        andw    $kPageFrameLow, %cx
        movl    %ecx, switchIn + kSwitchCr3
        movl    %ebx, %es:kDirectoryOffset  // the directory's first entry: the first 4 MiB

        movl    %ebp, %eax              // code and data descriptors: our base
        movl    %eax, %edx
        shrl    $16, %edx
        mov     %ax, gdt + kVcpiCode + kDescriptorBaseLow
        mov     %dl, gdt + kVcpiCode + kDescriptorBaseMiddle
        mov     %dh, gdt + kVcpiCode + kDescriptorBaseHigh
        mov     %ax, gdt + kVcpiData + kDescriptorBaseLow
        mov     %dl, gdt + kVcpiData + kDescriptorBaseMiddle
        mov     %dh, gdt + kVcpiData + kDescriptorBaseHigh
        movzwl  2 + kFirstArgument(%esp), %ecx  // ECX: the block's linear address
        shll    $4, %ecx
        leal    kTssOffset(%ecx), %eax
        movl    %eax, %edx
        shrl    $16, %edx
        mov     %ax, gdt + kVcpiTask + kDescriptorBaseLow
        mov     %dl, gdt + kVcpiTask + kDescriptorBaseMiddle
        mov     %dh, gdt + kVcpiTask + kDescriptorBaseHigh
        leal    gdt(%ebp), %eax
        movl    %eax, gdtr + 2
        leal    kIdtOffset(%ecx), %eax
        movl    %eax, idtr + 2
        leal    gdtr(%ebp), %eax
        movl    %eax, switchIn + kSwitchGdtr
        leal    idtr(%ebp), %eax
        movl    %eax, switchIn + kSwitchIdtr
        leal    switchIn(%ebp), %eax
        movl    %eax, switchInLinear
        movw    $kTssBytes, %es:kTssOffset + kTssIoMapBase  // no I/O bitmap: we run at ring 0

        xor     %bx, %bx                // every vector: a processor exception of ours
1:      mov     %bx, %ax
        cmp     $kExceptionVectors, %ax
        jb      2f
        mov     $kExceptionVectors - 1, %ax  // above 31: "unexpected", handled as 31
2:      shl     $kStubShift, %ax
        add     $exceptionStubs, %ax
        call    setGate
        inc     %bx
        cmp     $kIdtEntries, %bx
        jb      1b

        mov     $0xDE0A, %ax            // where the two interrupt controllers deliver
        int     $0x67
        test    %ah, %ah
        jnz     prepared
        mov     %bl, masterBase
        mov     %cl, slaveBase
        xor     %dx, %dx
3:      movzbw  masterBase, %bx
        cmp     $kIrqsPerController, %dx
        jb      4f
        movzbw  slaveBase, %bx
        sub     $kIrqsPerController, %bx
4:      add     %dx, %bx
        mov     %dx, %ax
        shl     $kStubShift, %ax
        add     $irqStubs, %ax
        call    setGate
        inc     %dx
        cmp     $2 * kIrqsPerController, %dx
        jb      3b
        xor     %ah, %ah
prepared:
        movzbl  %ah, %eax
        pop     %es
        restoreCalleeRegisters
        retl

// IDT entry BX (at ES:kIdtOffset) gets the handler at offset AX of our code segment.
setGate:
        push    %bx
        shl     $3, %bx                 // kGateBytes each
        mov     %ax, %es:kIdtOffset(%bx)
        movw    $kVcpiCode, %es:kIdtOffset + kGateSelector(%bx)
        movw    $kGateRing0Interrupt, %es:kIdtOffset + kGateType(%bx)
        movw    $0, %es:kIdtOffset + kGateOffsetHigh(%bx)
        pop     %bx
        ret

// ---- void namefitVcpiEnter(), from virtual-8086 mode: on return the caller
// runs in protected mode, interrupts as they were.
        .globl  namefitVcpiEnter
namefitVcpiEnter:
        saveCalleeRegisters
        pushfl
        cli
        movl    %esp, upStack
        movw    $entered, resumeAt
        call    switchUp
entered:
        popfl
        restoreCalleeRegisters
        retl

// ---- void namefitVcpiLeave(), from protected mode: on return the caller runs
// in virtual-8086 mode for good, on the same stack.
        .globl  namefitVcpiLeave
namefitVcpiLeave:
        saveCalleeRegisters
        pushfl
        cli
        movl    $left, %ebx
        call    switchDown
left:
        popfl
        restoreCalleeRegisters
        retl

// In virtual-8086 mode, interrupts off: into protected mode at pmEntry, which
// goes on at resumeAt on the stack upStack. The TSS is marked free first: the
// switch loads the task register, which marks it busy.
switchUp:
        andb    $~kTssBusy, %cs:gdt + kVcpiTask + kDescriptorAccess
        movl    %cs:switchInLinear, %esi
        mov     $0xDE0C, %ax
        int     $0x67                   // does not come back here

pmEntry:
        mov     $kVcpiData, %ax
        mov     %ax, %ss
        movl    %cs:upStack, %esp
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        jmp     *%cs:resumeAt

// ---- void namefitVcpiCallDown(RawRegisters* frame, uint32_t target,
// uint32_t asInterrupt), in protected mode: loads the registers of the frame
// in virtual-8086 mode, calls the real-mode code at target (segment << 16 |
// offset; when asInterrupt, as int and a hardware interrupt enter it: the
// flags pushed, then IF clear), stores them back, and returns in protected
// mode. Nests: the state it saves is on the stack.
        .globl  namefitVcpiCallDown
namefitVcpiCallDown:
        saveCalleeRegisters
        pushfl
        cli
        pushl   downFrame               // an interrupt's reflection may come between calls
        pushl   downTarget
        pushl   downAsInterrupt
        pushl   upStack
        .set    pushed, 5 * 4           // the flags and the four words above
        movl    pushed + kFirstArgument(%esp), %eax
        movl    %eax, downFrame
        movl    pushed + kFirstArgument + 4(%esp), %eax
        movl    %eax, downTarget
        movl    pushed + kFirstArgument + 8(%esp), %eax
        movl    %eax, downAsInterrupt
        movl    $v86Call, %ebx
        call    switchDown
        popl    upStack
        popl    downAsInterrupt
        popl    downTarget
        popl    downFrame
        popfl
        restoreCalleeRegisters
        retl

// In protected mode, interrupts off: on to virtual-8086 mode at offset BX of
// our segment, with the stack at upStack; whatever runs there comes back
// through switchUp with resumeAt set. Returns in protected mode.
switchDown:
        popw    %ax                     // our return: where pmEntry resumes
        mov     %ax, resumeAt
        movl    %esp, upStack
        xorl    %eax, %eax
        mov     namefitCodeSegment, %ax
        pushl   %eax                    // GS
        pushl   %eax                    // FS
        pushl   %eax                    // DS
        pushl   %eax                    // ES
        pushl   %eax                    // SS
        pushl   upStack                 // ESP
        pushl   $kFlagsAlwaysOne        // EFLAGS: the manager sets its own
        pushl   %eax                    // CS
        pushl   %ebx                    // EIP
        mov     $kVcpiFlat, %ax
        mov     %ax, %ds
        mov     $0xDE0C, %ax
        lcalll  *%cs:serverEntry        // does not come back here

// Virtual-8086 side of a call: the frame's registers in, the call, the
// registers out, back up.
v86Call:
        movw    %cs:downFrame, %bp
        generalRegisters load, %bp
        movw    kFrameEs(%bp), %es
        push    %ds
        movw    kFrameDs(%bp), %ds
        testb   $1, %cs:downAsInterrupt
        jz      1f
        pushfw                          // entered as the processor enters an interrupt:
        push    %bp                     // the flags pushed with IF set, for the handler's
        mov     %sp, %bp                // iret, and the handler run with IF clear
        orw     $kFlagsInterrupt, 2(%bp)
        pop     %bp
        jmp     2f
1:      sti                             // a far call (the XMS entry) runs with interrupts on
2:      lcallw  *%cs:downTarget
        cli
        pushfw
        push    %bp
        mov     %sp, %bp
        push    %ds
        mov     2 * 2(%bp), %ds         // past BP and the flags: ours again
        movw    downFrame, %bp
        generalRegisters store, %bp
        movw    %es, kFrameEs(%bp)
        pop     %ax
        movw    %ax, kFrameDs(%bp)
        pop     %ax                     // the caller's BP: not part of the frame
        pop     %ax
        movw    %ax, kFrameFlags(%bp)
        pop     %ds
        call    switchUp

// ---- Interrupts in protected mode. Each vector has a stub that pushes its
// number (exceptions 0 to 31) or 64 + its IRQ, then the common part.
        .balign 8
exceptionStubs:
        .set    vector, 0
        .rept   kExceptionVectors
        .balign 1 << kStubShift
        pushl   $vector
        jmp     interruptCommon
        .set    vector, vector + 1
        .endr
        .balign 1 << kStubShift
irqStubs:
        .set    irq, 0
        .rept   2 * kIrqsPerController
        .balign 1 << kStubShift
        pushl   $kIrqStub + irq
        jmp     interruptCommon
        .set    irq, irq + 1
        .endr

// A hardware interrupt, an NMI, or a trap of int 0 to 4 (divide error, debug,
// NMI, breakpoint, overflow) is sent to virtual-8086 mode as the vector the
// real-mode code expects. Where an IRQ shares its vector with an exception
// (the master controller at 08h), the controller's in-service bit tells them
// apart. Every other exception is a fault of this program: it ends.
interruptCommon:
        saveAllRegisters
        mov     $kVcpiData, %ax
        mov     %ax, %ds
        mov     %ax, %es
        movl    kAllRegistersBytes(%esp), %ebx  // the stub's number
        cmp     $kIrqStub, %bx
        jb      exception
        sub     $kIrqStub, %bx          // IRQ 0 to 15
        mov     $kPicMaster, %dx
        movzbw  masterBase, %cx
        mov     $kMasterIrqBase, %bp
        cmp     $kIrqsPerController, %bx
        jb      1f
        mov     $kPicSlave, %dx
        movzbw  slaveBase, %cx
        sub     $kIrqsPerController, %cx
        mov     $kSlaveIrqBase - kIrqsPerController, %bp
1:      add     %bx, %cx                // CX: the vector it came in on, as the manager set the controllers
        add     %bx, %bp                // BP: the vector of its real-mode handler, wherever they deliver
        cmp     $kExceptionVectors, %cx
        jae     reflectIrq              // no exception uses it
        mov     %bx, %si
        and     $kIrqsPerController - 1, %si
        cmp     $kIrqsPerController - 1, %si
        je      reflectIrq              // IRQ 7 and 15: no exception 0Fh; spurious ones too
        mov     $kPicReadInService, %al
        out     %al, %dx
        in      %dx, %al
        movzbw  %al, %di
        mov     $kPicReadRequests, %al  // and leave it reading requests, as usual
        out     %al, %dx
        bt      %si, %di
        jc      reflectIrq
        mov     %cx, %bx                // not in service: the processor's exception
        jmp     fault
reflectIrq:
        mov     %bp, %cx
reflect:
        mov     $kVcpiFlat, %ax
        mov     %ax, %fs
        movzwl  %cx, %ecx
        pushl   $1
        pushl   %fs:(,%ecx,kVectorBytes)  // the real-mode vector
        pushl   $reflectFrame
        calll   namefitVcpiCallDown
        addl    $3 * 4, %esp
        restoreAllRegisters
        addl    $4, %esp
        iretl
exception:
        mov     %bx, %cx
        cmp     $kReflectedTraps, %bx
        jb      reflect
fault:
        movzwl  %bx, %ebx
        pushl   %ebx
        calll   namefitOnProcessorFault
        cli
        hlt

// ---- Ctrl-C while in virtual-8086 mode (DOS calls int 23h inside one of our
// calls, on our stack): the handler of the C++ code runs in protected mode, and
// when it returns DOS goes on. Until the run is armed, the former handler has it.
        .globl  namefitVcpiBreakHandler
namefitVcpiBreakHandler:
        cmpb    $0, %cs:namefitBreakArmed
        jne     1f
        ljmp    *%cs:namefitFormerBreak
1:      cli
        saveAllRegisters
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ss, %bx
        cmp     %ax, %bx
        jne     breakDone               // not on our stack: nothing to do here
        pushl   upStack
        pushl   resumeAt
        movzwl  %sp, %esp
        movl    %esp, upStack
        movw    $breakInProtectedMode, resumeAt
        call    switchUp
breakInProtectedMode:
        cld
        calll   namefitOnBreak
        cli
        movl    $breakInV86, %ebx
        call    switchDown              // does not come back: DOS goes on below
breakInV86:
        mov     %cs, %ax
        mov     %ax, %ds
        popl    resumeAt
        popl    upStack
breakDone:
        restoreAllRegisters
        iret

        .data
        .balign 8
gdt:
        .quad   0
        descriptor 0, 0xFFFF, kAccessCode, 0                                   // kVcpiCode
        descriptor 0, kLargestLimit, kAccessData, (kGranularity4K | kDefaultBig)  // kVcpiData
        descriptor 0, (kTssBytes - 1), kAccessTss, 0                           // kVcpiTask
        .quad   0, 0, 0                                                        // kVcpiServer: the manager's
        descriptor 0, kLargestLimit, kAccessData, (kGranularity4K | kDefaultBig)  // kVcpiFlat
gdtr:
        .word   kVcpiDescriptors * kDescriptorBytes - 1
        .long   0
idtr:
        .word   kIdtEntries * kGateBytes - 1
        .long   0
// What DE0Ch reads to enter protected mode: CR3, linear addresses of GDTR and
// IDTR, LDTR, TR, EIP, CS.
switchIn:
        .long   0, 0, 0
        .word   0, kVcpiTask
        .long   pmEntry
        .word   kVcpiCode
serverEntry:
        .long   0
        .word   kVcpiServer
switchInLinear:
        .long   0
upStack:
        .long   0
resumeAt:
        .long   0
downFrame:
        .long   0
downTarget:
        .long   0
downAsInterrupt:
        .long   0
masterBase:
        .byte   kMasterIrqBase
slaveBase:
        .byte   kSlaveIrqBase
        .globl  namefitVcpiTablesParagraphs
namefitVcpiTablesParagraphs:            // what namefitVcpiPrepare's block holds
        .word   (kTablesBytes + 15) / 16
// The registers of a reflected interrupt: none go in, none come out.
reflectFrame:
        .fill   kFrameBytes / 2, 2, 0

        .section .note.GNU-stack, "", @progbits
