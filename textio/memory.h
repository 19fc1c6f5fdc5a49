// Memory requests of the program, served from the platform's fixed heap; one
// that cannot be met ends the run with run-time error 203 at its place.
#pragma once

#include <cstdint>

namespace textio {

/// Never returns empty-handed. The caller's place is worked out only for the report.
uint8_t* acquireMemory(uint32_t bytes, const char* file = __builtin_FILE(), uint32_t line = __builtin_LINE());

}  // namespace textio
