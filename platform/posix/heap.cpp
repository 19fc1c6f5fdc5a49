// The fixed arena behind platform/heap.h: one static region, one state record.
#include "platform/heap.h"

#include "platform/profile.h"

namespace platform {
namespace {

constexpr uint32_t kArenaBytes = kProtectedModeProfile.heapBytes;
static_assert(kRealModeProfile.heapBytes <= kArenaBytes);

alignas(8) uint8_t arena[kArenaBytes];  // zero pages, mapped only when touched

struct HeapState {
  uint32_t capacity;  ///< bytes this profile may hand out
  uint32_t granule;   ///< rounding of every request
  uint32_t used;      ///< bytes handed out so far, rounding included
};
HeapState heap = {kRealModeProfile.heapBytes, kRealModeProfile.heapGranule, 0};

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
  return address;
}

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.capacity - heap.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - arena); }

uint8_t* heapAddressOf(uint32_t offset) { return arena + offset; }

}  // namespace platform
