// A DPMI client: the host (HDPMI32, HDPMI16, CWSDPMI, a Windows or OS/2 DOS
// box) runs the program in protected mode, under a virtual-8086 monitor too.
#pragma once

#include "platform/dos/flat_mode.h"

namespace platform::dos {

extern const FlatMode kDpmiMode;

}  // namespace platform::dos
