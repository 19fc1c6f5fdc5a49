// The DOS build's own view of the machine: addresses, the raw register frame
// start.S works on, and the calls that only the real machine makes.
#pragma once

#include <cstdint>

namespace platform::dos {

/// The frame start.S loads before a call and stores after it.
struct RawRegisters {
  uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
};

/// Our pointers are offsets in the one segment the .COM runs in; with flat
/// (unreal) segments they reach every byte of memory.
uint32_t linearAddressOf(const void* at);
uint8_t* pointerAt(uint32_t linear);

/// Puts the real machine behind the seam of dos.h.
void setUpMachine();

/// Int 2Fh, and a far call into the XMS driver at `entry`.
void callMultiplex(RawRegisters& registers);
void callXms(uint32_t entry, RawRegisters& registers);

/// The linear address at which a locked block of extended memory is reached
/// (itself in flat real mode); 0 when it cannot be mapped.
uint32_t mapExtendedMemory(uint32_t physical, uint32_t bytes);

// The heap's memory, reserved once before the run starts.
/// NAMEFIT.COM: the largest block of conventional memory DOS still has.
void reserveConventionalMemory();
/// NAMEFITX.COM: up to 16 MiB from the XMS driver; false when there is no driver.
bool reserveExtendedMemory();
/// Gives the XMS block back; DOS frees conventional memory by itself.
void releaseExtendedMemory();

/// Writes a one-line message to standard output and ends with status 254.
[[noreturn]] void refuseToRun(const char* message, uint16_t length);

}  // namespace platform::dos
