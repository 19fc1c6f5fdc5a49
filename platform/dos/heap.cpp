// The heap behind platform/heap.h on DOS: one block handed out in order and
// never freed, from DOS's conventional memory (NAMEFIT.COM) or from the XMS
// driver (NAMEFITX.COM), reached through flat pointers.
#include "platform/heap.h"

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/dos/machine.h"
#include "platform/profile.h"

namespace platform {
namespace {

constexpr uint8_t kAllocate = 0x48;
constexpr uint16_t kXmsKibibytes = 16384;  // 16 MiB
constexpr uint16_t kXmsInstalled = 0x80;
// XMS driver functions (AH).
constexpr uint8_t kXmsEnableA20 = 0x05, kXmsDisableA20 = 0x06, kXmsLargestFree = 0x08, kXmsAllocate = 0x09;
constexpr uint8_t kXmsFree = 0x0A, kXmsLock = 0x0C, kXmsUnlock = 0x0D;

struct HeapState {
  Arena arena;         ///< the reserved block; empty until reserved
  uint32_t xmsEntry;   ///< the XMS driver's far entry point, 0 without one
  uint16_t xmsHandle;  ///< the locked XMS block, 0 when none is held
};
HeapState heap = {};

dos::RawRegisters xms(uint8_t function, uint16_t dx = 0) {
  dos::RawRegisters r = {static_cast<uint16_t>(function << 8), 0, 0, dx, 0, 0, 0, 0, 0};
  dos::callXms(heap.xmsEntry, r);
  return r;
}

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

bool reserveExtendedMemory() {
  RawRegisters r = {0x4300, 0, 0, 0, 0, 0, 0, 0, 0};
  callMultiplex(r);
  if ((r.ax & 0xFF) != kXmsInstalled) return false;
  r = {0x4310, 0, 0, 0, 0, 0, 0, 0, 0};
  callMultiplex(r);
  heap.xmsEntry = static_cast<uint32_t>(r.es) << 16 | r.bx;

  uint16_t largest = xms(kXmsLargestFree).ax;
  uint16_t kibibytes = largest < kXmsKibibytes ? largest : kXmsKibibytes;
  if (kibibytes == 0) return true;  // a driver with nothing free: every request fails (203)
  RawRegisters allocated = xms(kXmsAllocate, kibibytes);
  if (allocated.ax != 1) return true;
  RawRegisters locked = xms(kXmsLock, allocated.dx);
  if (locked.ax != 1) {
    xms(kXmsFree, allocated.dx);
    return true;
  }
  heap.xmsHandle = allocated.dx;
  if (xms(kXmsEnableA20).ax != 1) {  // the address line above 1 MiB, for as long as we run
    releaseExtendedMemory();
    return true;
  }
  uint32_t bytes = static_cast<uint32_t>(kibibytes) * 1024;
  uint32_t linear = mapExtendedMemory(static_cast<uint32_t>(locked.dx) << 16 | locked.bx, bytes);
  if (linear == 0) {
    releaseExtendedMemory();
    return true;
  }
  heap.arena.base = pointerAt(linear);
  heap.arena.capacity = bytes;
  return true;
}

void releaseExtendedMemory() {
  if (heap.xmsHandle == 0) return;
  xms(kXmsDisableA20);
  xms(kXmsUnlock, heap.xmsHandle);
  xms(kXmsFree, heap.xmsHandle);
  heap.xmsHandle = 0;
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
