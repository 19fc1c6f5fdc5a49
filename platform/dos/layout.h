// Every number the DOS side's assembly uses, by name, in one place: the frames
// it shares with the C++ code, the processor's bits, the selectors, the statuses.
//
// Read by the assembler (the .S files include it through the preprocessor) and
// by the compiler: each name is a symbol of the assembly and a constant of
// platform::dos, so the C++ records can check their layout against it
// (static_assert(offsetof(...))). Below the names, the assembly's own macros.
#pragma once

#ifdef __ASSEMBLER__
#define NAMEFIT_NAME(name, value) .set name, value
#else
#include <cstdint>
#define NAMEFIT_NAME(name, value) constexpr uint32_t name = value;
namespace platform::dos {
#endif

// ---- The statuses the DOS side ends with by itself.
NAMEFIT_NAME(kExitCannotRun, 254)  // refused to start: one line first, nothing changed
NAMEFIT_NAME(kExitNoReturn, 255)   // the entry returned, which it never does

// ---- DOS's records and answers.
NAMEFIT_NAME(kPspMemoryTop, 0x02)         // program segment prefix: the segment past our block
NAMEFIT_NAME(kPspTerminateAddress, 0x0A)  // ...the far address DOS goes to once it ends us
NAMEFIT_NAME(kPspCommandTail, 0x80)       // ...the tail's length byte, then the tail
NAMEFIT_NAME(kCriticalFailAllowed, 0x08)  // int 24h: AH bit 3, Fail may be answered
NAMEFIT_NAME(kCriticalFail, 3)            // ...the answer in AL
NAMEFIT_NAME(kCriticalNoted, 0x100)       // our note of one: this | the error's number
NAMEFIT_NAME(kErrorFailedThroughCritical, 83)  // DOS's error for a call failed by int 24h
NAMEFIT_NAME(kBiosTickCount, 0x46C)       // the BIOS's timer ticks since midnight (0040:006Ch), 32 bits

// ---- The real-mode interrupt vector table.
NAMEFIT_NAME(kVectorBytes, 4)
NAMEFIT_NAME(kMasterIrqBase, 0x08)        // IRQ 0 to 7 as real mode has them
NAMEFIT_NAME(kSlaveIrqBase, 0x70)         // IRQ 8 to 15
NAMEFIT_NAME(kStackFaultVector, 0x0C)     // #SS in real mode; IRQ 4 there too
NAMEFIT_NAME(kGeneralFaultVector, 0x0D)   // #GP in real mode; IRQ 5 there too
NAMEFIT_NAME(kTerminateVector, 0x22)
NAMEFIT_NAME(kEmsVector, 0x67)

// ---- The processor's flags and control bits.
NAMEFIT_NAME(kFlagsCarry, 0x0001)
NAMEFIT_NAME(kFlagsAlwaysOne, 0x0002)     // bit 1 of EFLAGS reads 1
NAMEFIT_NAME(kFlagsInterrupt, 0x0200)
NAMEFIT_NAME(kFlags8086Nibble, 0xF000)    // bits 12-15: always set on an 8086 or 80186, clear on an 80286 in real mode
NAMEFIT_NAME(kCr0ProtectionEnable, 0x01)  // CR0 and the machine status word, bit 0

// ---- A call's registers (RawRegisters in machine.h): EAX to EDI, 32 bits
// each, then DS, ES and the flags, 16 bits each.
NAMEFIT_NAME(kFrameAx, 0)
NAMEFIT_NAME(kFrameBx, 4)
NAMEFIT_NAME(kFrameCx, 8)
NAMEFIT_NAME(kFrameDx, 12)
NAMEFIT_NAME(kFrameSi, 16)
NAMEFIT_NAME(kFrameDi, 20)
NAMEFIT_NAME(kFrameDs, 24)
NAMEFIT_NAME(kFrameEs, 26)
NAMEFIT_NAME(kFrameFlags, 28)
NAMEFIT_NAME(kFrameBytes, 30)

// ---- The DPMI host's record of a simulated real-mode call (RealModeCall in dpmi.cpp).
NAMEFIT_NAME(kRealCallEdi, 0x00)
NAMEFIT_NAME(kRealCallEbx, 0x10)
NAMEFIT_NAME(kRealCallEdx, 0x14)
NAMEFIT_NAME(kRealCallEcx, 0x18)
NAMEFIT_NAME(kRealCallEax, 0x1C)
NAMEFIT_NAME(kRealCallFlags, 0x20)
NAMEFIT_NAME(kRealCallDs, 0x24)
NAMEFIT_NAME(kRealCallBytes, 0x32)
NAMEFIT_NAME(kDpmi32BitClients, 0x0001)   // int 2Fh 1687h: BX bit 0
NAMEFIT_NAME(kDpmiEntered, 1)             // namefitEnterDpmi: a client, in protected mode
NAMEFIT_NAME(kDpmiNoMemory, 2)            // namefitEnterDpmi: in real mode, DOS had no room for the host's data

// ---- Segment descriptors: the access byte, then the flags nibble beside limit 19:16.
NAMEFIT_NAME(kDescriptorBytes, 8)
NAMEFIT_NAME(kDescriptorBaseLow, 2)       // base 15:0
NAMEFIT_NAME(kDescriptorBaseMiddle, 4)    // base 23:16
NAMEFIT_NAME(kDescriptorAccess, 5)
NAMEFIT_NAME(kDescriptorBaseHigh, 7)      // base 31:24
NAMEFIT_NAME(kPresent, 0x80)
NAMEFIT_NAME(kCodeOrData, 0x10)           // not a system descriptor
NAMEFIT_NAME(kExecutable, 0x08)
NAMEFIT_NAME(kReadableOrWritable, 0x02)   // code: readable; data: writable
NAMEFIT_NAME(kAvailableTss386, 0x09)      // system type: a 386 task state segment
NAMEFIT_NAME(kTssBusy, 0x02)              // ...set while the task register holds it
NAMEFIT_NAME(kInterruptGate386, 0x0E)     // system type: a 386 interrupt gate
NAMEFIT_NAME(kAccessData, kPresent | kCodeOrData | kReadableOrWritable)
NAMEFIT_NAME(kAccessCode, kPresent | kCodeOrData | kExecutable | kReadableOrWritable)
NAMEFIT_NAME(kAccessTss, kPresent | kAvailableTss386)
NAMEFIT_NAME(kGranularity4K, 0x80)        // the limit counts 4 KiB pages
NAMEFIT_NAME(kDefaultBig, 0x40)           // 32-bit: code's operands, a stack's ESP
NAMEFIT_NAME(kLargestLimit, 0xFFFFF)      // with 4 KiB pages: 4 GiB

// ---- Interrupt gates (VCPI's IDT).
NAMEFIT_NAME(kGateBytes, 8)
NAMEFIT_NAME(kGateSelector, 2)
NAMEFIT_NAME(kGateType, 4)                // the word of the access byte
NAMEFIT_NAME(kGateOffsetHigh, 6)
NAMEFIT_NAME(kGateRing0Interrupt, (kPresent | kInterruptGate386) << 8)

// ---- Task state segment.
NAMEFIT_NAME(kTssBytes, 104)
NAMEFIT_NAME(kTssIoMapBase, 102)          // the I/O bitmap's offset: kTssBytes for none

// ---- Paging.
NAMEFIT_NAME(kPageBytes, 4096)
NAMEFIT_NAME(kPageEntryBytes, 4)
NAMEFIT_NAME(kPageFrameLow, 0xF000)       // an entry's low word: its frame's bits
NAMEFIT_NAME(kPagePresent, 0x001)
NAMEFIT_NAME(kPageWritable, 0x002)
NAMEFIT_NAME(kPageUser, 0x004)
NAMEFIT_NAME(kPageFlags, kPagePresent | kPageWritable | kPageUser)

// ---- The interrupt controllers (8259A).
NAMEFIT_NAME(kPicMaster, 0x20)
NAMEFIT_NAME(kPicSlave, 0xA0)
NAMEFIT_NAME(kPicReadInService, 0x0B)     // OCW3: the next read gives the in-service register
NAMEFIT_NAME(kPicReadRequests, 0x0A)      // OCW3: ...the request register, as by default
NAMEFIT_NAME(kIrqsPerController, 8)
NAMEFIT_NAME(kExceptionVectors, 32)       // vectors 0 to 31 are the processor's

// ---- Unreal mode's GDT.
NAMEFIT_NAME(kUnrealData, 0x08)           // data, base 0, 4 GiB, 16-bit

// ---- The VCPI client's GDT.
NAMEFIT_NAME(kVcpiCode, 0x08)             // 16-bit code, base: our segment, 64 KiB
NAMEFIT_NAME(kVcpiData, 0x10)             // data and stack, base: our segment, 4 GiB
NAMEFIT_NAME(kVcpiTask, 0x18)             // the TSS the switch loads
NAMEFIT_NAME(kVcpiServer, 0x20)           // three descriptors the manager fills
NAMEFIT_NAME(kVcpiFlat, 0x38)             // data, base 0, 4 GiB: what the manager wants in DS
NAMEFIT_NAME(kVcpiDescriptors, 8)

// ---- What VCPI's DE0Ch reads to enter protected mode.
NAMEFIT_NAME(kSwitchCr3, 0)
NAMEFIT_NAME(kSwitchGdtr, 4)              // linear address of the GDTR
NAMEFIT_NAME(kSwitchIdtr, 8)              // ...and of the IDTR

// ---- XMS driver functions (AH).
NAMEFIT_NAME(kXmsVersion, 0x00)
NAMEFIT_NAME(kXmsEnableA20, 0x05)         // local enable: counted, one disable each
NAMEFIT_NAME(kXmsDisableA20, 0x06)
NAMEFIT_NAME(kXmsLargestFree, 0x08)
NAMEFIT_NAME(kXmsAllocate, 0x09)
NAMEFIT_NAME(kXmsFree, 0x0A)
NAMEFIT_NAME(kXmsMove, 0x0B)
NAMEFIT_NAME(kXmsLock, 0x0C)
NAMEFIT_NAME(kXmsUnlock, 0x0D)
NAMEFIT_NAME(kXmsLargestFreeAny, 0x88)    // XMS 3.0: EAX, kibibytes
NAMEFIT_NAME(kXmsAllocateAny, 0x89)       // XMS 3.0: EDX, kibibytes

// ---- Calls between the C++ code and the assembly (g++ -m16: 32-bit calls).
NAMEFIT_NAME(kReturnBytes, 4)             // calll's return address
NAMEFIT_NAME(kSavedBytes, 4 * 4)          // what saveCalleeRegisters pushes
NAMEFIT_NAME(kFirstArgument, kSavedBytes + kReturnBytes)  // ESP + this, once they are saved
NAMEFIT_NAME(kAllRegistersBytes, 8 * 4 + 4 * 2)  // what saveAllRegisters pushes

#ifndef __ASSEMBLER__
}  // namespace platform::dos
#else

// The registers the compiler expects a call to keep.
.macro saveCalleeRegisters
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
.endm
.macro restoreCalleeRegisters
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
.endm

// Every register an interrupt handler must give back (kAllRegistersBytes),
// and back again.
.macro saveAllRegisters
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
.endm
.macro restoreAllRegisters
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
.endm

// EAX to EDI from (load) or into (store) a call's frame at \base.
.macro generalRegisters direction, base
        .irp    name, Ax, Bx, Cx, Dx, Si, Di
        .ifc    \direction, load
        movl    kFrame\name(\base), %e\name
        .else
        movl    %e\name, kFrame\name(\base)
        .endif
        .endr
.endm

// A segment descriptor: \access byte, \flags (kGranularity4K, kDefaultBig)
// beside limit 19:16.
.macro descriptor base, limit, access, flags
        .word   (\limit) & 0xFFFF, (\base) & 0xFFFF
        .byte   ((\base) >> 16) & 0xFF, \access, (\flags) | (((\limit) >> 16) & 0x0F), ((\base) >> 24) & 0xFF
.endm

#endif
