// The heap behind platform/heap.h on DOS: one block handed out in order and
// never freed, from DOS's conventional memory (NAMEFIT.COM) or the flat mode's
// extended memory (NAMEFITX.COM), reached through flat pointers.
#include "platform/heap.h"

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/dos/flat_mode.h"
#include "platform/dos/heap.h"
#include "platform/dos/machine.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr uint32_t kExtendedBytes = 16u << 20;

struct HeapState {
  Arena arena;  ///< the reserved block; empty until reserved
};
HeapState heap = {};

}  // namespace

namespace dos {

void reserveConventionalMemory() {
  Registers r = withFunction(kAllocate);
  r.bx = 0xFFFF;  // refused, with the largest block there is in BX
  call(r);
  uint16_t paragraphs = r.bx;
  r = withFunction(kAllocate);
  r.bx = paragraphs;
  if (call(r) != 0) return;
  heap.arena.base = pointerAt(static_cast<uint32_t>(r.ax) << 4);
  heap.arena.capacity = static_cast<uint32_t>(paragraphs) << 4;
}

// DOS reaches no byte of it: file transfers go through the bounce buffer.
bool reserveExtendedMemory() {
  provideBounceBuffer();
  MemoryBlock block = {nullptr, 0};
  if (!flatMode->reserveExtended(kExtendedBytes, block)) return false;
  heap.arena.base = block.base;
  heap.arena.capacity = block.bytes;
  return true;
}

void releaseExtendedMemory() {
  if (flatMode) flatMode->releaseExtended();
}

}  // namespace dos

void setUpHeap() {
  heap.arena.granule = activeProfile().heapGranule;
  heap.arena.used = 0;
}

uint8_t* heapAcquire(uint32_t bytes) { return takeFromArena(heap.arena, bytes); }

int32_t totalFreeMemory() { return static_cast<int32_t>(heap.arena.capacity - heap.arena.used); }

uint32_t heapOffsetOf(const uint8_t* address) { return static_cast<uint32_t>(address - heap.arena.base); }

uint8_t* heapAddressOf(uint32_t offset) { return heap.arena.base + offset; }

}  // namespace platform
