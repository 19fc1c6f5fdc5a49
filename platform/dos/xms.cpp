// The XMS driver: found through int 2Fh, called at its far entry point.
#include "platform/dos/xms.h"

#include "platform/dos/layout.h"

// Also read by start.S's terminate handler, which releases them when DOS ends
// the program by itself.
extern "C" {
uint32_t namefitXmsEntry = 0;   ///< the driver's far entry point, 0 without one
uint16_t namefitXmsHandle = 0;  ///< the locked block, 0 when none is held
uint8_t namefitA20Enabled = 0;  ///< we enabled A20 once and owe the driver a disable
}

namespace platform::dos::xms {
namespace {

constexpr uint16_t kInstalled = 0x80;

RawRegisters call(uint8_t function, uint16_t dx = 0) {
  RawRegisters r = {static_cast<uint16_t>(function << 8), 0, 0, dx, 0, 0, 0, 0, 0};
  flatMode->callFar(namefitXmsEntry, r);
  return r;
}

bool findDriver() {
  if (namefitXmsEntry) return true;
  RawRegisters r = {0x4300, 0, 0, 0, 0, 0, 0, 0, 0};
  flatMode->callInterrupt(0x2F, r);
  if ((r.ax & 0xFF) != kInstalled) return false;
  r = {0x4310, 0, 0, 0, 0, 0, 0, 0, 0};
  flatMode->callInterrupt(0x2F, r);
  namefitXmsEntry = static_cast<uint32_t>(r.es) << 16 | r.bx;
  return true;
}

}  // namespace

bool reserve(uint32_t most, MemoryBlock& block) {
  block = {nullptr, 0};
  if (!findDriver()) return false;
  uint32_t largest = call(kXmsLargestFree).ax;
  uint16_t kibibytes = static_cast<uint16_t>(largest < most / 1024 ? largest : most / 1024);
  if (kibibytes == 0) return true;  // a driver with nothing free: every request fails (203)
  RawRegisters allocated = call(kXmsAllocate, kibibytes);
  if (allocated.ax != 1) return true;
  RawRegisters locked = call(kXmsLock, allocated.dx);
  if (locked.ax != 1) {
    call(kXmsFree, allocated.dx);
    return true;
  }
  namefitXmsHandle = allocated.dx;
  if (call(kXmsEnableA20).ax != 1) {  // the address line above 1 MiB, for as long as we run
    release();
    return true;
  }
  namefitA20Enabled = 1;
  block = {pointerAt(static_cast<uint32_t>(locked.dx) << 16 | locked.bx), static_cast<uint32_t>(kibibytes) * 1024};
  return true;
}

void release() {
  if (namefitXmsHandle) {
    call(kXmsUnlock, namefitXmsHandle);  // a locked block is not freed
    call(kXmsFree, namefitXmsHandle);
    namefitXmsHandle = 0;
  }
  if (namefitA20Enabled) call(kXmsDisableA20);  // the driver counts enables: ours goes back
  namefitA20Enabled = 0;
}

}  // namespace platform::dos::xms
