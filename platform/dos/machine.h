// The real machine behind the seam of dos.h: our pointers as linear
// addresses, the raw register frame of every call out, the way in and the refusal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/layout.h"

namespace platform::dos {

/// A call's registers as the assembly loads them before a call and stores
/// them after it, all 32 bits (XMS 3.0 takes and gives EAX and EDX whole); a
/// 16-bit answer is the low half, whatever the upper half holds.
struct RawRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi;
  uint16_t ds, es, flags;
};
static_assert(offsetof(RawRegisters, eax) == kFrameAx && offsetof(RawRegisters, ebx) == kFrameBx &&
              offsetof(RawRegisters, ecx) == kFrameCx && offsetof(RawRegisters, edx) == kFrameDx &&
              offsetof(RawRegisters, esi) == kFrameSi && offsetof(RawRegisters, edi) == kFrameDi &&
              offsetof(RawRegisters, ds) == kFrameDs && offsetof(RawRegisters, es) == kFrameEs &&
              offsetof(RawRegisters, flags) == kFrameFlags && offsetof(RawRegisters, flags) + 2 == kFrameBytes);

/// The assembly's routines take their arguments on the stack, as they were
/// written; the C++ code passes its own in registers (-mregparm=3: a call
/// costs fewer instructions, and dosbox charges by the instruction).
#if defined(__i386__)
#define NAMEFIT_STACK_ARGUMENTS __attribute__((regparm(0)))
#else
#define NAMEFIT_STACK_ARGUMENTS
#endif

/// The low half of a register: a 16-bit call's answer.
constexpr uint16_t low(uint32_t value) { return static_cast<uint16_t>(value); }

/// Our pointers as linear addresses and back. In every flat mode a pointer is
/// an offset from the .COM's segment: `linear address - (CS << 4)`.
uint32_t linearAddressOf(const void* at);
uint8_t* pointerAt(uint32_t linear);

/// Hooks DOS's terminate address, enters a flat mode, puts the real machine
/// behind the seam of dos.h and installs the int 23h and 24h handlers.
void setUpMachine();

/// Memory below 1 MiB in our own segment for transfers DOS cannot address,
/// put behind the seam (Machine::bounce). Only a heap above 1 MiB needs it:
/// NAMEFIT.COM, whose heap is conventional memory, never links it in.
void provideBounceBuffer();

/// Writes a one-line message to standard output and ends with kExitCannotRun;
/// also before a flat mode is entered (the message lies in our own segment).
[[noreturn]] void refuseToRun(const char* message, uint16_t length);
/// The same with start-up's "Not enough memory to start": too little
/// conventional memory for what a flat mode needs, whoever is asked for it.
[[noreturn]] void refuseForMemory();

}  // namespace platform::dos
