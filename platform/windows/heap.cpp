// The fixed arena behind platform/heap.h: address space reserved once with
// VirtualAlloc for the larger profile, committed a step at a time as it fills.
#include "platform/heap.h"

#include <windows.h>

#include "platform/arena.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr uint32_t kArenaBytes = kProtectedModeProfile.heapBytes;
static_assert(kRealModeProfile.heapBytes <= kArenaBytes);

// One commit per step instead of one per request; a step is small beside the heap.
constexpr uint32_t kCommitStep = 1u << 19;
static_assert(kArenaBytes % kCommitStep == 0 && kRealModeProfile.heapBytes % 4096 == 0);

Arena heap = {nullptr, 0, kRealModeProfile.heapGranule, 0};
uint8_t* reserved = nullptr;
uint32_t committed = 0;  ///< bytes from the start committed (whole pages)

bool commitThrough(uint32_t end) {
  if (end <= committed) return true;
  uint32_t through = (end + kCommitStep - 1) / kCommitStep * kCommitStep;
  if (through > heap.capacity) through = heap.capacity;  // a whole number of pages in both profiles
  if (!VirtualAlloc(reserved + committed, through - committed, MEM_COMMIT, PAGE_READWRITE)) return false;
  committed = through;
  return true;
}

}  // namespace

// Address space the system cannot give leaves a heap of nothing: every
// request then ends the run as memory that is not there.
void setUpHeap() {
  if (!reserved) reserved = static_cast<uint8_t*>(VirtualAlloc(nullptr, kArenaBytes, MEM_RESERVE, PAGE_NOACCESS));
  heap.base = reserved;
  heap.capacity = reserved ? activeProfile().heapBytes : 0;
  heap.granule = activeProfile().heapGranule;
  heap.used = 0;
}

// Memory the system refuses to commit is refused as the heap's own would be.
uint8_t* heapAcquire(uint32_t bytes) {
  uint32_t before = heap.used;
  uint8_t* address = takeFromArena(heap, bytes);
  if (address && !commitThrough(heap.used)) {
    heap.used = before;
    return nullptr;
  }
  return address;
}

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.capacity - heap.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - reserved); }

uint8_t* heapAddressOf(uint32_t offset) { return reserved + offset; }

}  // namespace platform
