// The program as a DPMI client: DOS, the multiplex interrupt and the XMS driver
// reached through the host, and the heap's memory from the host.
#pragma once

#include <cstdint>

#include "platform/dos/machine.h"

namespace platform::dos::dpmi {

/// Whether start.S made the program a client of a DPMI host.
bool active();

/// A real-mode interrupt (int 21h, 2Fh) and a far call into real-mode code,
/// simulated by the host with our registers.
void callInterrupt(uint8_t number, RawRegisters& registers);
void callFar(uint32_t entry, RawRegisters& registers);

/// Up to `most` bytes of the host's memory as one block: false when none is free.
bool reserveMemory(uint32_t most, uint8_t*& base, uint32_t& capacity);
void releaseMemory();

/// Ends in protected mode (int 21h 4Ch), so that the host frees what it gave.
[[noreturn]] void end(uint8_t status);

}  // namespace platform::dos::dpmi
