// The real machine behind the seam of dos.h: our pointers as linear
// addresses, the raw register frame of every call out, the way in and the refusal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/layout.h"

namespace platform::dos {

/// A call's registers as the assembly loads them before a call and stores them after it.
struct RawRegisters {
  uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};
static_assert(offsetof(RawRegisters, ax) == kFrameAx && offsetof(RawRegisters, bx) == kFrameBx &&
              offsetof(RawRegisters, cx) == kFrameCx && offsetof(RawRegisters, dx) == kFrameDx &&
              offsetof(RawRegisters, si) == kFrameSi && offsetof(RawRegisters, di) == kFrameDi &&
              offsetof(RawRegisters, ds) == kFrameDs && offsetof(RawRegisters, es) == kFrameEs &&
              offsetof(RawRegisters, flags) == kFrameFlags && sizeof(RawRegisters) == kFrameBytes);

/// Our pointers as linear addresses and back. In every flat mode a pointer is
/// an offset from the .COM's segment: `linear address - (CS << 4)`.
uint32_t linearAddressOf(const void* at);
uint8_t* pointerAt(uint32_t linear);

/// Hooks DOS's terminate address, enters a flat mode, puts the real machine
/// behind the seam of dos.h and installs the int 23h and 24h handlers.
void setUpMachine();

/// Writes a one-line message to standard output and ends with kExitCannotRun;
/// also before a flat mode is entered (the message lies in our own segment).
[[noreturn]] void refuseToRun(const char* message, uint16_t length);

}  // namespace platform::dos
