// The real machine behind the seam of dos.h: our pointers as DOS's segment and
// offset, the call out through the flat mode, its bounce buffer, the handlers'
// real-mode addresses.
#include "platform/dos/machine.h"

#include "platform/dos/dos.h"
#include "platform/dos/flat_mode.h"

extern "C" {
void namefitBreakHandler();
void namefitCriticalHandler();
void namefitHookTermination();
extern uint16_t namefitCodeSegment;
}

namespace platform::dos {
namespace {

constexpr uint32_t kFirstMebibyte = 0x100000;

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

// The smallest offset, so that a block of up to 65520 bytes fits behind it.
FarAddress farAddressOf(const void* at) {
  uint32_t linear = linearAddressOf(at);
  return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0xF)};
}

// The handlers run in real mode, from the .COM's own segment.
uint32_t farAddressOfCode(void (*code)()) {
  return static_cast<uint32_t>(namefitCodeSegment) << 16 | static_cast<uint16_t>(reinterpret_cast<uint32_t>(code));
}

RawRegisters rawOf(const Registers& r) {
  RawRegisters raw = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, 0};
  if (r.address) {
    FarAddress far = farAddressOf(r.address);
    raw.ds = far.segment;
    raw.dx = far.offset;
  }
  if (r.secondAddress) {
    FarAddress far = farAddressOf(r.secondAddress);
    raw.es = far.segment;
    raw.di = far.offset;
  }
  return raw;
}

void takeBack(const RawRegisters& raw, Registers& r) {
  r.ax = raw.ax;
  r.bx = raw.bx;
  r.cx = raw.cx;
  r.dx = raw.dx;
  r.si = raw.si;
  r.di = raw.di;
  r.ds = raw.ds;
  r.es = raw.es;
  r.carry = (raw.flags & 1) != 0;
}

void callDos(Registers& r) {
  RawRegisters raw = rawOf(r);
  callInterrupt(0x21, raw);
  takeBack(raw, r);
}

bool reachable(const void* at, uint32_t bytes) { return linearAddressOf(at) + bytes <= kFirstMebibyte; }

}  // namespace

uint32_t linearAddressOf(const void* at) { return flatMode->linearAddressOf(at); }

uint8_t* pointerAt(uint32_t linear) { return flatMode->pointerAt(linear); }

// From the first step on, a termination DOS carries out itself gives back what
// we took (start.S's terminate handler); the handlers go in before any memory
// is taken.
void setUpMachine() {
  namefitHookTermination();
  chooseFlatMode();
  MemoryBlock bounce = flatMode->bounceBuffer();
  machine = {callDos,
             reachable,
             bounce.base,
             static_cast<uint16_t>(bounce.bytes),
             farAddressOfCode(flatMode->breakHandler ? flatMode->breakHandler : namefitBreakHandler),
             farAddressOfCode(namefitCriticalHandler)};
  installHandlers();
}

}  // namespace platform::dos
