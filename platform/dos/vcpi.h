// A VCPI client: protected mode of the program's own under a virtual-8086
// memory manager that offers VCPI (EMM386, JemmEx, Jemm386, QEMM).
#pragma once

#include "platform/dos/flat_mode.h"

namespace platform::dos {

extern const FlatMode kVcpiMode;

}  // namespace platform::dos
