// Unreal ("flat real") mode: the processor's own real mode with 4 GiB data
// segment limits, where no virtual-8086 monitor runs DOS.
#pragma once

#include "platform/dos/flat_mode.h"

namespace platform::dos {

extern const FlatMode kUnrealMode;

}  // namespace platform::dos
