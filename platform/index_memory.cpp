// The name index's memory: the system's region beyond the heap handed out in
// order, and where that has nothing left, the heap's rest.
#include "platform/index_memory.h"

#include "platform/arena.h"
#include "platform/heap.h"

namespace platform {
namespace {

constexpr uint32_t kGranule = 4;  // the heap's smallest, so that both align alike

struct IndexMemory {
  Arena beyond;         ///< the system's region, capped by the limit; empty until the first request
  bool asked;           ///< the region has been asked for
  uint32_t limit;       ///< the most taken beyond the heap
  uint32_t fromHeap;    ///< bytes taken from the heap's rest
};
IndexMemory memory = {{nullptr, 0, kGranule, 0}, false, ~0u, 0};

}  // namespace

void setUpIndexMemory() {
  memory.beyond.used = 0;
  memory.fromHeap = 0;
}

void limitIndexMemory(uint32_t bytes) {
  memory.limit = bytes;
  if (memory.asked) memory.beyond.capacity = regionBeyondHeap().bytes < bytes ? regionBeyondHeap().bytes : bytes;
}

uint8_t* acquireIndexMemory(uint32_t bytes) {
  if (!memory.asked) {
    MemoryRegion region = regionBeyondHeap();
    memory.asked = true;
    memory.beyond.base = region.base;
    memory.beyond.capacity = region.bytes < memory.limit ? region.bytes : memory.limit;
  }
  uint32_t before = memory.beyond.used;
  uint8_t* at = takeFromArena(memory.beyond, bytes);
  if (at && commitBeyondHeap(at, memory.beyond.used - before)) return at;
  memory.beyond.used = before;
  int32_t freeBefore = totalFreeMemory();
  at = heapAcquire(bytes);  // its granule keeps it aligned
  if (at) memory.fromHeap += static_cast<uint32_t>(freeBefore - totalFreeMemory());
  return at;
}

IndexMemoryUse indexMemoryUse() { return {memory.beyond.used + memory.fromHeap, memory.fromHeap}; }

}  // namespace platform
