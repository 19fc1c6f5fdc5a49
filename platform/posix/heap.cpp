// The fixed arena behind platform/heap.h: one static region, one state record.
#include "platform/heap.h"

#include "platform/arena.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr uint32_t kArenaBytes = kProtectedModeProfile.heapBytes;
static_assert(kRealModeProfile.heapBytes <= kArenaBytes);

alignas(8) uint8_t arena[kArenaBytes];  // zero pages, mapped only when touched

Arena heap = {arena, kRealModeProfile.heapBytes, kRealModeProfile.heapGranule, 0};

}  // namespace

void setUpHeap() {
  heap.capacity = activeProfile().heapBytes;
  heap.granule = activeProfile().heapGranule;
  heap.used = 0;
}

uint8_t* heapAcquire(uint32_t bytes) { return takeFromArena(heap, bytes); }

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.capacity - heap.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - arena); }

uint8_t* heapAddressOf(uint32_t offset) { return arena + offset; }

}  // namespace platform
