// The run's seed on DOS: the BIOS's count of timer ticks since midnight, 18.2 a
// second, read where every flat mode reaches it, and the program's segment.
#include "platform/dos/layout.h"
#include "platform/dos/machine.h"
#include "platform/dos/start.h"
#include "platform/run_seed.h"

namespace platform {

uint32_t systemSeed() {
  uint32_t ticks = *reinterpret_cast<volatile const uint32_t*>(dos::pointerAt(dos::kBiosTickCount));
  return ticks * 2654435761u ^ static_cast<uint32_t>(namefitCodeSegment) << 16;
}

}  // namespace platform
