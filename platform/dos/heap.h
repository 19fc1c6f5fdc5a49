// The DOS heap's memory, reserved once before the run starts: the largest
// block of conventional memory (NAMEFIT.COM) or the flat mode's extended
// memory (NAMEFITX.COM); and the index's beside it.
#pragma once

namespace platform::dos {

/// NAMEFIT.COM: the largest block of conventional memory DOS still has.
void reserveConventionalMemory();
/// NAMEFIT.COM, after that: extended memory for the index (XMS; under a
/// manager with VCPI, its XMS; under a DPMI host, the host's); none without.
void reserveIndexMemory();
/// NAMEFITX.COM: up to 16 MiB of extended memory, and the index's beside it;
/// false when the machine has none to give.
bool reserveExtendedMemory();
/// Gives the extended memory back, the index's too; DOS frees conventional memory by itself.
void releaseExtendedMemory();

}  // namespace platform::dos
