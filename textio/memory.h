// Memory requests of the program, served from the platform's fixed heap; one
// that cannot be met ends the run with run-time error 203 at its place.
#pragma once

#include <cstdint>

#include "platform/heap.h"

namespace textio {

/// The run-time error 203 at the request's place.
[[noreturn]] void stopForMemory(const char* file, uint32_t line);

/// Never returns empty-handed. The caller's place is worked out only for the
/// report; inlined, so that a request that is met costs the heap's work alone.
[[gnu::always_inline]] inline uint8_t* acquireMemory(uint32_t bytes, const char* file = __builtin_FILE(),
                                                     uint32_t line = __builtin_LINE()) {
  uint8_t* memory = platform::heapAcquire(bytes);
  if (!memory) stopForMemory(file, line);
  return memory;
}

}  // namespace textio
