// The fixed arena behind platform/heap.h: one static region, one state record.
#include "platform/heap.h"

#include <sys/mman.h>

#include "platform/arena.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr uint32_t kArenaBytes = kProtectedModeProfile.heapBytes;
static_assert(kRealModeProfile.heapBytes <= kArenaBytes);

// Pages are mapped ahead of the requests, a step at a time: one system call per
// step instead of a page fault per page. A step is small beside the heap, so
// little is mapped that no request asked for.
constexpr uint32_t kMapStep = 1u << 19;
static_assert(kArenaBytes % kMapStep == 0 && kRealModeProfile.heapBytes % 4096 == 0);

alignas(4096) uint8_t arena[kArenaBytes];  // zero pages, mapped as the heap grows

Arena heap = {arena, kRealModeProfile.heapBytes, kRealModeProfile.heapGranule, 0};
uint32_t mapped = 0;  ///< bytes from the start mapped ahead (whole pages)

// Where the system cannot map ahead, the pages simply fault in when touched.
void mapThrough(uint32_t end) {
  if (end <= mapped) return;
  uint32_t through = (end + kMapStep - 1) / kMapStep * kMapStep;
  if (through > heap.capacity) through = heap.capacity;  // a whole number of pages in both profiles
  madvise(arena + mapped, through - mapped, MADV_POPULATE_WRITE);
  mapped = through;
}

}  // namespace

void setUpHeap() {
  heap.capacity = activeProfile().heapBytes;
  heap.granule = activeProfile().heapGranule;
  heap.used = 0;
}

uint8_t* heapAcquire(uint32_t bytes) {
  uint8_t* address = takeFromArena(heap, bytes);
  if (address) mapThrough(heap.used);
  return address;
}

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.capacity - heap.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - arena); }

uint8_t* heapAddressOf(uint32_t offset) { return arena + offset; }

}  // namespace platform
