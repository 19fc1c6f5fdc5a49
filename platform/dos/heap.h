// The DOS heap's memory, reserved once before the run starts: the largest
// block of conventional memory (NAMEFIT.COM) or the flat mode's extended memory.
#pragma once

namespace platform::dos {

/// NAMEFIT.COM: the largest block of conventional memory DOS still has.
void reserveConventionalMemory();
/// NAMEFITX.COM: up to 16 MiB of extended memory; false when the machine has none to give.
bool reserveExtendedMemory();
/// Gives the extended memory back; DOS frees conventional memory by itself.
void releaseExtendedMemory();

}  // namespace platform::dos
