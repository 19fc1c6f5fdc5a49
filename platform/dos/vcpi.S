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

        .code16
        .text

// Selectors of our GDT.
kCode = 0x08                            // 16-bit code, base: our segment, 64 KiB
kData = 0x10                            // data and stack, base: our segment, 4 GiB
kTask = 0x18                            // the TSS the switch loads
kServer = 0x20                          // three descriptors the manager fills
kFlat = 0x38                            // data, base 0, 4 GiB: what the manager wants in DS

kAccessedBusy = 0x02                    // the busy bit of a TSS descriptor's type
kDescriptors = 8
kIdtEntries = 256
kInterruptGate = 0x8E00                 // present, ring 0, 386 interrupt gate
kPageFlags = 7                          // present, writable, user
// The block of conventional memory namefitVcpiPrepare is given, 4 KiB aligned.
kDirectoryOffset = 0x1000               // after the first page table
kIdtOffset = 0x2000
kTssOffset = kIdtOffset + kIdtEntries * 8
kTssBytes = 104
kTablesBytes = kTssOffset + kTssBytes

// ---- Detection, in virtual-8086 mode: an expanded memory driver (its device
// name at offset 0Ah of the int 67h vector's segment) that answers VCPI's
// "installed" call. Calling int 67h without a driver would jump to nothing.
        .globl  namefitVcpiDetect
namefitVcpiDetect:
        pushl   %ebx                    // the answer's version number lands in BX
        pushl   %esi
        pushl   %edi
        push    %es
        xorl    %eax, %eax
        mov     %ax, %es
        les     %es:0x67 * 4, %di      // ES = the vector's segment
        mov     %es, %ax
        test    %ax, %ax
        jz      noVcpi
        mov     $0x0A, %di
        mov     $emmName, %si
        mov     $8, %cx
        repe cmpsb
        je      askVcpi
        mov     $0x0A, %di
        mov     $emmNameNoEms, %si
        mov     $8, %cx
        repe cmpsb
        jne     noVcpi
askVcpi:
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
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %es
        movzwl  22(%esp), %eax
        mov     %ax, %es                // all of it cleared
        xor     %di, %di
        xorl    %eax, %eax
        mov     $kTablesBytes / 2, %cx
        rep stosw
        xor     %di, %di
        mov     $gdt + kServer, %si
        mov     $0xDE01, %ax
        int     $0x67
        test    %ah, %ah
        jnz     prepared
        movl    %ebx, serverEntry

        xorl    %ebp, %ebp              // EBP: our segment's linear address
        mov     %cs, %bp
        shll    $4, %ebp
        movzwl  22(%esp), %eax          // page table and directory, physical:
        movl    %eax, %edx              // the entries the manager just made
        shrl    $8, %edx                // linear page number of the table
        movl    %es:(,%edx,4), %ebx
        andw    $0xF000, %bx
        orb     $kPageFlags, %bl
        movl    %es:4(,%edx,4), %ecx
        andw    $0xF000, %cx
        movl    %ecx, switchIn          // CR3
        movl    %ebx, %es:kDirectoryOffset  // the directory's first entry: the first 4 MiB

        movl    %ebp, %eax              // code and data descriptors: our base
        movl    %eax, %edx
        shrl    $16, %edx
        mov     %ax, gdt + kCode + 2
        mov     %dl, gdt + kCode + 4
        mov     %dh, gdt + kCode + 7
        mov     %ax, gdt + kData + 2
        mov     %dl, gdt + kData + 4
        mov     %dh, gdt + kData + 7
        movzwl  22(%esp), %ecx          // ECX: the block's linear address
        shll    $4, %ecx
        leal    kTssOffset(%ecx), %eax
        movl    %eax, %edx
        shrl    $16, %edx
        mov     %ax, gdt + kTask + 2
        mov     %dl, gdt + kTask + 4
        mov     %dh, gdt + kTask + 7
        leal    gdt(%ebp), %eax
        movl    %eax, gdtr + 2
        leal    kIdtOffset(%ecx), %eax
        movl    %eax, idtr + 2
        leal    gdtr(%ebp), %eax
        movl    %eax, switchIn + 4
        leal    idtr(%ebp), %eax
        movl    %eax, switchIn + 8
        leal    switchIn(%ebp), %eax
        movl    %eax, switchInLinear
        movw    $kTssBytes, %es:kTssOffset + 102  // no I/O bitmap: we run at ring 0

        xor     %bx, %bx                // every vector: a processor exception of ours
1:      mov     %bx, %ax
        cmp     $32, %ax
        jb      2f
        mov     $31, %ax                // above 31: "unexpected", handled as 31
2:      shl     $3, %ax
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
        cmp     $8, %dx
        jb      4f
        movzbw  slaveBase, %bx
        sub     $8, %bx
4:      add     %dx, %bx
        mov     %dx, %ax
        shl     $3, %ax
        add     $irqStubs, %ax
        call    setGate
        inc     %dx
        cmp     $16, %dx
        jb      3b
        xor     %ah, %ah
prepared:
        movzbl  %ah, %eax
        pop     %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// IDT entry BX (at ES:kIdtOffset) gets the handler at offset AX of our code segment.
setGate:
        push    %bx
        shl     $3, %bx
        mov     %ax, %es:kIdtOffset(%bx)
        movw    $kCode, %es:kIdtOffset + 2(%bx)
        movw    $kInterruptGate, %es:kIdtOffset + 4(%bx)
        movw    $0, %es:kIdtOffset + 6(%bx)
        pop     %bx
        ret

// ---- void namefitVcpiEnter(), from virtual-8086 mode: on return the caller
// runs in protected mode, interrupts as they were.
        .globl  namefitVcpiEnter
namefitVcpiEnter:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushfl
        cli
        movl    %esp, upStack
        movw    $entered, resumeAt
        call    switchUp
entered:
        popfl
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// ---- void namefitVcpiLeave(), from protected mode: on return the caller runs
// in virtual-8086 mode for good, on the same stack.
        .globl  namefitVcpiLeave
namefitVcpiLeave:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushfl
        cli
        movl    $left, %ebx
        call    switchDown
left:
        popfl
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// In virtual-8086 mode, interrupts off: into protected mode at pmEntry, which
// goes on at resumeAt on the stack upStack. The TSS is marked free first: the
// switch loads the task register, which marks it busy.
switchUp:
        andb    $~kAccessedBusy, %cs:gdt + kTask + 5
        movl    %cs:switchInLinear, %esi
        mov     $0xDE0C, %ax
        int     $0x67                   // does not come back here

pmEntry:
        mov     $kData, %ax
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
// offset; with the flags pushed first when asInterrupt, as int does), stores
// them back, and returns in protected mode. Nests: the state it saves is on
// the stack.
        .globl  namefitVcpiCallDown
namefitVcpiCallDown:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushfl
        cli
        pushl   downFrame               // an interrupt's reflection may come between calls
        pushl   downTarget
        pushl   downAsInterrupt
        pushl   upStack
        movl    40(%esp), %eax
        movl    %eax, downFrame
        movl    44(%esp), %eax
        movl    %eax, downTarget
        movl    48(%esp), %eax
        movl    %eax, downAsInterrupt
        movl    $v86Call, %ebx
        call    switchDown
        popl    upStack
        popl    downAsInterrupt
        popl    downTarget
        popl    downFrame
        popfl
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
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
        pushl   $0x0002                 // EFLAGS: the manager sets its own
        pushl   %eax                    // CS
        pushl   %ebx                    // EIP
        mov     $kFlat, %ax
        mov     %ax, %ds
        mov     $0xDE0C, %ax
        lcalll  *%cs:serverEntry        // does not come back here

// Virtual-8086 side of a call: the frame's registers in, the call, the
// registers out, back up.
v86Call:
        movw    %cs:downFrame, %bp
        movw    0(%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        movw    14(%bp), %es
        push    %ds
        movw    12(%bp), %ds
        sti
        testb   $1, %cs:downAsInterrupt
        jz      1f
        pushfw
1:      lcallw  *%cs:downTarget
        cli
        pushfw
        push    %bp
        mov     %sp, %bp
        push    %ds
        mov     4(%bp), %ds             // ours again
        movw    downFrame, %bp
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        movw    %es, 14(%bp)
        pop     %ax
        movw    %ax, 12(%bp)
        pop     %ax                     // the caller's BP: not part of the frame
        pop     %ax
        movw    %ax, 16(%bp)
        pop     %ds
        call    switchUp

// ---- Interrupts in protected mode. Each vector has a stub that pushes its
// number (exceptions 0 to 31) or 64 + its IRQ, then the common part.
        .balign 8
exceptionStubs:
        .set    vector, 0
        .rept   32
        .balign 8
        pushl   $vector
        jmp     interruptCommon
        .set    vector, vector + 1
        .endr
        .balign 8
irqStubs:
        .set    irq, 0
        .rept   16
        .balign 8
        pushl   $64 + irq
        jmp     interruptCommon
        .set    irq, irq + 1
        .endr

// A hardware interrupt, an NMI, or a trap of int 0 to 4 (divide error, debug,
// NMI, breakpoint, overflow) is sent to virtual-8086 mode as the vector the
// real-mode code expects. Where an IRQ shares its vector with an exception
// (the master controller at 08h), the controller's in-service bit tells them
// apart. Every other exception is a fault of this program: it ends.
interruptCommon:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     $kData, %ax
        mov     %ax, %ds
        mov     %ax, %es
        movl    40(%esp), %ebx          // the stub's number
        cmp     $64, %bx
        jb      exception
        sub     $64, %bx                // IRQ 0 to 15
        mov     $0x20, %dx
        movzbw  masterBase, %cx
        cmp     $8, %bx
        jb      1f
        mov     $0xA0, %dx
        movzbw  slaveBase, %cx
        sub     $8, %cx
1:      add     %bx, %cx                // CX: the vector
        cmp     $32, %cx
        jae     reflect                 // no exception uses it
        mov     %bx, %si
        and     $7, %si
        cmp     $7, %si
        je      reflect                 // IRQ 7 and 15: no exception 0Fh; spurious ones too
        mov     $0x0B, %al              // read the in-service register
        out     %al, %dx
        in      %dx, %al
        movzbw  %al, %di
        mov     $0x0A, %al              // and leave it reading requests, as usual
        out     %al, %dx
        bt      %si, %di
        jc      reflect
        mov     %cx, %bx                // not in service: the processor's exception
        jmp     fault
reflect:
        mov     $kFlat, %ax
        mov     %ax, %fs
        movzwl  %cx, %ecx
        pushl   $1
        pushl   %fs:(,%ecx,4)           // the real-mode vector
        pushl   $reflectFrame
        calll   namefitVcpiCallDown
        addl    $12, %esp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        addl    $4, %esp
        iretl
exception:
        mov     %bx, %cx
        cmp     $5, %bx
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
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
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
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        iret

        .data
        .balign 8
gdt:
        .quad   0
        .word   0xFFFF, 0               // kCode: 16-bit code, 64 KiB
        .byte   0, 0x9A, 0x00, 0
        .word   0xFFFF, 0               // kData: 4 KiB granules, 32-bit stack
        .byte   0, 0x92, 0xCF, 0
        .word   103, 0                  // kTask: 386 TSS, available
        .byte   0, 0x89, 0x00, 0
        .quad   0, 0, 0                 // kServer: the manager's
        .word   0xFFFF, 0               // kFlat
        .byte   0, 0x92, 0xCF, 0
gdtr:
        .word   kDescriptors * 8 - 1
        .long   0
idtr:
        .word   kIdtEntries * 8 - 1
        .long   0
// What DE0Ch reads to enter protected mode: CR3, linear addresses of GDTR and
// IDTR, LDTR, TR, EIP, CS.
switchIn:
        .long   0, 0, 0
        .word   0, kTask
        .long   pmEntry
        .word   kCode
serverEntry:
        .long   0
        .word   kServer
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
        .byte   8
slaveBase:
        .byte   0x70
        .globl  namefitVcpiTablesParagraphs
namefitVcpiTablesParagraphs:            // what namefitVcpiPrepare's block holds
        .word   (kTablesBytes + 15) / 16
emmName:
        .ascii  "EMMXXXX0"
emmNameNoEms:
        .ascii  "EMMQXXX0"
// The registers of a reflected interrupt: none go in, none come out.
reflectFrame:
        .word   0, 0, 0, 0, 0, 0, 0, 0, 0

        .section .note.GNU-stack, "", @progbits
