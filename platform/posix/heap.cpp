// The fixed arena behind platform/heap.h: one static region, one state record.
#include "platform/heap.h"

#include <sys/mman.h>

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

struct HeapState {
  uint32_t capacity;  ///< bytes this profile may hand out
  uint32_t granule;   ///< rounding of every request
  uint32_t used;      ///< bytes handed out so far, rounding included
  uint32_t mapped;    ///< bytes from the start mapped ahead (whole pages)
};
HeapState heap = {kRealModeProfile.heapBytes, kRealModeProfile.heapGranule, 0, 0};

// Where the system cannot map ahead, the pages simply fault in when touched.
void mapThrough(uint32_t end) {
  if (end <= heap.mapped) return;
  uint32_t through = (end + kMapStep - 1) / kMapStep * kMapStep;
  if (through > heap.capacity) through = heap.capacity;  // a whole number of pages in both profiles
  madvise(arena + heap.mapped, through - heap.mapped, MADV_POPULATE_WRITE);
  heap.mapped = through;
}

}  // namespace

void setUpHeap() {
  heap.capacity = activeProfile().heapBytes;
  heap.granule = activeProfile().heapGranule;
  heap.used = 0;
}

uint8_t* heapAcquire(uint32_t bytes) {
  uint32_t free = heap.capacity - heap.used;
  if (bytes > free) return nullptr;
  uint32_t rounded = (bytes + heap.granule - 1) / heap.granule * heap.granule;
  if (rounded > free) return nullptr;
  uint8_t* address = arena + heap.used;
  heap.used += rounded;
  mapThrough(heap.used);
  return address;
}

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.capacity - heap.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - arena); }

uint8_t* heapAddressOf(uint32_t offset) { return arena + offset; }

}  // namespace platform
