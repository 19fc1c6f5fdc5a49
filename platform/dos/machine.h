// The DOS build's own view of the machine: addresses, the raw register frame
// start.S works on, and the calls that only the real machine makes.
#pragma once

#include <cstdint>

namespace platform::dos {

/// The frame start.S loads before a call and stores after it.
struct RawRegisters {
  uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};

/// Our pointers as linear addresses and back, through the flat mode in use.
uint32_t linearAddressOf(const void* at);
uint8_t* pointerAt(uint32_t linear);

/// Hooks DOS's terminate address, enters a flat mode, puts the real machine
/// behind the seam of dos.h and installs the int 23h and 24h handlers.
void setUpMachine();

// The heap's memory, reserved once before the run starts.
/// NAMEFIT.COM: the largest block of conventional memory DOS still has.
void reserveConventionalMemory();
/// NAMEFITX.COM: up to 16 MiB of extended memory; false when the machine has none to give.
bool reserveExtendedMemory();
/// Gives the extended memory back; DOS frees conventional memory by itself.
void releaseExtendedMemory();

/// Writes a one-line message to standard output and ends with status 254.
[[noreturn]] void refuseToRun(const char* message, uint16_t length);

}  // namespace platform::dos
