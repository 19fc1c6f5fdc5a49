// The run's two file buffers: the first serves the description file and then
// CONTROL.DAT, the second CONTROL.ALT. One byte over 16 KiB, as always.
#pragma once

#include <cstdint>

namespace converter {

constexpr uint16_t kFileBufferSize = 16385;

}  // namespace converter
