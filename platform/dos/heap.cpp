// The heap behind platform/heap.h on DOS: one block handed out in order and
// never freed, from DOS's conventional memory (NAMEFIT.COM) or the flat mode's
// extended memory (NAMEFITX.COM), reached through flat pointers; and beside it
// the index's memory, extended memory of the flat mode's where it has some.
#include "platform/heap.h"

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/dos/flat_mode.h"
#include "platform/dos/heap.h"
#include "platform/dos/machine.h"
#include "platform/index_memory.h"
#include "platform/profile.h"

namespace platform {
namespace {

struct HeapState {
  Arena arena;                ///< the reserved block; empty until reserved
  dos::MemoryBlock beyondIt;  ///< the index's; empty where the machine has none
};
HeapState heap = {};

// Page tables the VCPI mode builds for the index's block: a page at a time.
constexpr uint32_t kTableBuildBytes = 4096;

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

// The heap's block is not used yet: it lends its first page to the VCPI mode
// for the tables of the index's block, so that NAMEFIT.COM carries no
// buffer for it. The index's memory goes back with the heap's extended
// memory (releaseExtendedMemory, start.S's terminate handler).
void reserveIndexMemory() {
  if (heap.arena.capacity < kTableBuildBytes) return;
  machine.bounce = heap.arena.base;
  machine.bounceBytes = kTableBuildBytes;
  MemoryBlock block = {nullptr, 0};
  if (flatMode->reserveExtended(kIndexBytes, block)) heap.beyondIt = block;
  machine.bounce = nullptr;
  machine.bounceBytes = 0;
}

// DOS reaches no byte of it: file transfers go through the bounce buffer.
// The index's share comes after the heap's, so that the heap is the one it
// has always been.
bool reserveExtendedMemory() {
  provideBounceBuffer();
  MemoryBlock block = {nullptr, 0};
  if (!flatMode->reserveExtended(kExtendedHeapBytes + kIndexBytes, block)) return false;
  uint32_t heapBytes = block.bytes < kExtendedHeapBytes ? block.bytes : kExtendedHeapBytes;
  heap.arena.base = block.base;
  heap.arena.capacity = heapBytes;
  heap.beyondIt = {block.base + heapBytes, block.bytes - heapBytes};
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

// Reserved at start-up already, before the heap was first used.
MemoryRegion reserveRegionBeyondHeap() { return {heap.beyondIt.base, heap.beyondIt.bytes}; }

// Extended memory is there once reserved: nothing to commit.
bool commitBeyondHeap(uint8_t*, uint32_t) { return true; }

}  // namespace platform
