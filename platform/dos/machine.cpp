// The real machine behind the seam of dos.h: our pointers as DOS's segment and
// offset, the call out through the flat mode, the bounce buffer, the handlers'
// real-mode addresses, and the refusal to run.
#include "platform/dos/machine.h"

#include "platform/dos/dos.h"
#include "platform/dos/flat_mode.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/start.h"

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
    raw.edx = far.offset;
  }
  if (r.secondAddress) {
    FarAddress far = farAddressOf(r.secondAddress);
    raw.es = far.segment;
    raw.edi = far.offset;
  }
  return raw;
}

void takeBack(const RawRegisters& raw, Registers& r) {
  r.ax = low(raw.eax);
  r.bx = low(raw.ebx);
  r.cx = low(raw.ecx);
  r.dx = low(raw.edx);
  r.si = low(raw.esi);
  r.di = low(raw.edi);
  r.ds = raw.ds;
  r.es = raw.es;
  r.carry = (raw.flags & kFlagsCarry) != 0;
}

void callDos(Registers& r) {
  RawRegisters raw = rawOf(r);
  callInterrupt(0x21, raw);
  takeBack(raw, r);
}

bool reachable(const void* at, uint32_t bytes) { return linearAddressOf(at) + bytes <= kFirstMebibyte; }

}  // namespace

uint32_t linearAddressOf(const void* at) {
  return (static_cast<uint32_t>(namefitCodeSegment) << 4) + reinterpret_cast<uint32_t>(at);
}

uint8_t* pointerAt(uint32_t linear) {
  return reinterpret_cast<uint8_t*>(linear - (static_cast<uint32_t>(namefitCodeSegment) << 4));
}

// From the first step on, a termination DOS carries out itself gives back what
// we took (start.S's terminate handler). The handlers go in before the mode
// is entered and any memory is taken, with plain real-mode calls: a Ctrl-C
// during the switch meets ours, not DOS's, which would end a DPMI client
// behind its host's back.
void setUpMachine() {
  namefitHookTermination();
  const FlatMode& mode = chooseFlatMode();
  machine = {callDos,
             reachable,
             nullptr,
             0,
             farAddressOfCode(mode.breakHandler ? mode.breakHandler : namefitBreakHandler),
             farAddressOfCode(namefitCriticalHandler)};
  installHandlers();
  enterFlatMode(mode);
}

// Only reserveExtendedMemory calls it: NAMEFIT.COM's link drops it, buffer
// and all (each function and object in a section of its own, --gc-sections).
// It holds a whole file buffer of the core's (16,385 bytes), so that a block
// goes to DOS in one call, not two.
void provideBounceBuffer() {
  static constexpr uint16_t kBounceBytes = 16385;
  alignas(16) static uint8_t bounce[kBounceBytes];
  machine.bounce = bounce;
  machine.bounceBytes = kBounceBytes;
}

void refuseToRun(const char* message, uint16_t length) {
  RawRegisters r = {static_cast<uint16_t>(kWrite << 8), kStandardOutput, length,
                    static_cast<uint16_t>(reinterpret_cast<uint32_t>(message)), 0, 0, namefitCodeSegment, 0, 0};
  callInterrupt(0x21, r);
  endProcess(kExitCannotRun);
}

void refuseForMemory() { refuseToRun(namefitMemoryMessage, namefitMemoryMessageBytes); }

}  // namespace platform::dos
