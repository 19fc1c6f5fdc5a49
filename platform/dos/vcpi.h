// Under a virtual-8086 memory manager the processor cannot be switched to flat
// real mode: with VCPI the program runs in a protected mode of its own instead.
#pragma once

#include <cstdint>

#include "platform/dos/machine.h"

namespace platform::dos::vcpi {

/// Whether the manager answers VCPI (an expanded memory driver is asked first).
bool present();
/// From virtual-8086 mode: builds the tables and switches to protected mode;
/// false, with nothing changed, when the manager refuses.
bool enter();
bool active();

/// Int `number` or a far call to `entry` (segment << 16 | offset) in
/// virtual-8086 mode, with these registers in and out.
void callInterrupt(uint8_t number, RawRegisters& registers);
void callFar(uint32_t entry, RawRegisters& registers);

/// Maps `bytes` of extended memory at `physical` into our address space and
/// gives their linear address there; 0 when the page tables find no room.
uint32_t mapExtendedMemory(uint32_t physical, uint32_t bytes);

/// The far address of our int 23h handler in this mode.
uint32_t breakHandler();

}  // namespace platform::dos::vcpi
