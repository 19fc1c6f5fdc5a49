// Memory requests of the program, served from the platform's fixed heap; one
// that cannot be met ends the run with run-time error 203 at its place.
#pragma once

#include <cstdint>

#include "textio/place.h"

namespace textio {

/// Never returns empty-handed.
uint8_t* acquireMemory(uint32_t bytes, uint16_t place = placeOffset(__builtin_FILE(), __builtin_LINE()));

}  // namespace textio
