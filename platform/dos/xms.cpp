// The XMS driver: found through int 2Fh, called at its far entry point.
#include "platform/dos/xms.h"

#include "platform/dos/layout.h"

extern "C" {
uint32_t namefitXmsEntry = 0;
uint16_t namefitXmsHandle = 0;
uint8_t namefitA20Enabled = 0;
}

namespace platform::dos::xms {
namespace {

constexpr uint16_t kInstalled = 0x80;
constexpr uint16_t kVersion3 = 0x0300;       // 00h's AX, in BCD
constexpr uint8_t kNotImplemented = 0x80;    // BL after a call the driver does not have

/// The driver's 3.0 calls (88h, 89h: sizes in 32 bits) are used where it has them.
bool wide = false;

/// What 0Bh reads at DS:SI: a length, then where from and where to, each a
/// handle and an offset (handle 0: a real-mode segment:offset).
struct [[gnu::packed]] MoveRecord {
  uint32_t length;
  uint16_t sourceHandle;
  uint32_t sourceOffset;
  uint16_t destinationHandle;
  uint32_t destinationOffset;
};
static_assert(sizeof(MoveRecord) == 16);

RawRegisters call(uint8_t function, uint32_t edx = 0) {
  RawRegisters r = {static_cast<uint32_t>(function) << 8, 0, 0, edx, 0, 0, 0, 0, 0};
  flatMode->callFar(namefitXmsEntry, r);
  return r;
}

bool findDriver() {
  if (namefitXmsEntry) return true;
  RawRegisters r = {0x4300, 0, 0, 0, 0, 0, 0, 0, 0};
  flatMode->callInterrupt(0x2F, r);
  if ((r.eax & 0xFF) != kInstalled) return false;
  r = {0x4310, 0, 0, 0, 0, 0, 0, 0, 0};
  flatMode->callInterrupt(0x2F, r);
  namefitXmsEntry = static_cast<uint32_t>(r.es) << 16 | low(r.ebx);
  wide = low(call(kXmsVersion).eax) >= kVersion3;
  return true;
}

// In kibibytes. A 2.0 call says at most 64 MiB less 1 KiB, and some drivers
// cap what it says further (JemmEx X2MAX): the 3.0 call says all there is.
// A driver that says 3.0 without having it gets the 2.0 calls from here on.
uint32_t largestFree() {
  if (wide) {
    RawRegisters r = call(kXmsLargestFreeAny);
    if ((r.ebx & 0xFF) != kNotImplemented) return (r.ebx & 0xFF) == 0 ? r.eax : 0;
    wide = false;
  }
  return low(call(kXmsLargestFree).eax);
}

// The handle, 0 when refused.
uint16_t allocate(uint32_t kibibytes) {
  RawRegisters r = call(wide ? kXmsAllocateAny : kXmsAllocate, kibibytes);
  return low(r.eax) == 1 ? low(r.edx) : 0;
}

}  // namespace

bool reserve(uint32_t most, MemoryBlock& block) {
  block = {nullptr, 0};
  if (!findDriver()) return false;
  uint32_t largest = largestFree();
  uint32_t kibibytes = largest < most / 1024 ? largest : most / 1024;
  if (kibibytes == 0) return true;  // a driver with nothing free: every request fails (203)
  uint16_t handle = allocate(kibibytes);
  if (handle == 0) return true;
  RawRegisters locked = call(kXmsLock, handle);
  if (low(locked.eax) != 1) {
    call(kXmsFree, handle);
    return true;
  }
  namefitXmsHandle = handle;
  if (low(call(kXmsEnableA20).eax) != 1) {  // the address line above 1 MiB, for as long as we run
    release();
    return true;
  }
  namefitA20Enabled = 1;
  block = {pointerAt(static_cast<uint32_t>(low(locked.edx)) << 16 | low(locked.ebx)), kibibytes * 1024};
  return true;
}

bool copyIntoBlock(uint32_t offset, const void* from, uint32_t bytes) {
  uint32_t source = linearAddressOf(from);
  MoveRecord move = {bytes, 0, (source >> 4) << 16 | (source & 0xF), namefitXmsHandle, offset};
  uint32_t record = linearAddressOf(&move);
  RawRegisters r = {static_cast<uint32_t>(kXmsMove) << 8, 0, 0, 0, record & 0xF, 0,
                    static_cast<uint16_t>(record >> 4), 0, 0};  // DS:SI: the record
  flatMode->callFar(namefitXmsEntry, r);
  return low(r.eax) == 1;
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
