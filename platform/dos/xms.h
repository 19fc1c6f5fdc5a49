// Extended memory from an XMS driver (HIMEM.SYS and the like), reached through
// the flat mode's calls: one locked block with A20 on, for as long as we run.
#pragma once

#include <cstdint>

#include "platform/dos/flat_mode.h"

// Also read by start.S's terminate handler, which releases them when DOS ends
// the program by itself.
extern "C" {
extern uint32_t namefitXmsEntry;   ///< the driver's far entry point, 0 before it is found
extern uint16_t namefitXmsHandle;  ///< the locked block, 0 when none is held
extern uint8_t namefitA20Enabled;  ///< we enabled A20 once and owe the driver a disable
}

namespace platform::dos::xms {

/// Up to `most` bytes, locked, A20 enabled; false without a driver. Sizes go
/// through the XMS 3.0 calls where the driver is 3.0 or later, else 2.0's.
bool reserve(uint32_t most, MemoryBlock& block);
/// Copies `bytes` (even) from below 1 MiB to `offset` in the reserved block,
/// through the driver; false when it refuses.
bool copyIntoBlock(uint32_t offset, const void* from, uint32_t bytes);
/// Unlocks and frees the block and gives back our A20 enable; harmless when none is held.
void release();

}  // namespace platform::dos::xms
