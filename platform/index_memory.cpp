// The name index's memory: the system's region beyond the heap handed out in
// order, and where that has nothing left, the heap's rest.
#include "platform/index_memory.h"

#include "platform/arena.h"
#include "platform/heap.h"

namespace platform {
namespace {

constexpr uint32_t kGranule = 4;  // the heap's smallest, so that both align alike

struct IndexMemory {
  MemoryRegion region;  ///< the system's; reserved at the first request
  bool asked;           ///< it has been reserved
  Arena beyond;         ///< the region, capped by the limit
  uint32_t limit;       ///< the most taken beyond the heap
  uint32_t fromHeap;    ///< bytes taken from the heap's rest
};
IndexMemory memory = {{nullptr, 0}, false, {nullptr, 0, kGranule, 0}, ~0u, 0};

void capTheRegion() {
  memory.beyond.base = memory.region.base;
  memory.beyond.capacity = memory.region.bytes < memory.limit ? memory.region.bytes : memory.limit;
}

}  // namespace

void setUpIndexMemory() {
  memory.beyond.used = 0;
  memory.fromHeap = 0;
}

void limitIndexMemory(uint32_t bytes) {
  memory.limit = bytes;
  capTheRegion();
}

uint8_t* acquireIndexMemory(uint32_t bytes) {
  if (!memory.asked) {
    memory.region = reserveRegionBeyondHeap();
    memory.asked = true;
    capTheRegion();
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
