// Memory requests that stop the run when the heap is exhausted.
#include "textio/memory.h"

#include "platform/heap.h"
#include "textio/exit_status.h"
#include "textio/run.h"

namespace textio {

uint8_t* acquireMemory(uint32_t bytes, uint16_t place) {
  uint8_t* memory = platform::heapAcquire(bytes);
  if (!memory) reportRunTimeError(kErrorOutOfMemory, place);
  return memory;
}

}  // namespace textio
