// Memory requests that stop the run when the heap is exhausted.
#include "textio/memory.h"

#include "platform/heap.h"
#include "textio/exit_status.h"
#include "textio/place.h"
#include "textio/run.h"

namespace textio {

uint8_t* acquireMemory(uint32_t bytes, const char* file, uint32_t line) {
  uint8_t* memory = platform::heapAcquire(bytes);
  if (!memory) reportRunTimeError(kErrorOutOfMemory, placeOffset(file, line));
  return memory;
}

}  // namespace textio
