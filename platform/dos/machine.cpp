// The real machine behind the seam of dos.h: our pointers as DOS's segment and
// offset, the calls into start.S, the bounce buffer, the handlers' addresses.
#include "platform/dos/machine.h"

#include "platform/dos/dos.h"
#include "platform/dos/vcpi.h"

extern "C" {
void namefitCallDos(platform::dos::RawRegisters* registers);
void namefitCallMultiplex(platform::dos::RawRegisters* registers);
void namefitCallXms(platform::dos::RawRegisters* registers);
void namefitBreakHandler();
void namefitCriticalHandler();
extern uint16_t namefitCodeSegment;
extern uint32_t namefitXmsEntry;
extern uint8_t namefitUnderMonitor;
}

namespace platform::dos {
namespace {

constexpr uint32_t kFirstMebibyte = 0x100000;
constexpr uint8_t kDosInterrupt = 0x21, kMultiplexInterrupt = 0x2F;
constexpr uint16_t kDpmiInstalled = 0x1687;
constexpr uint16_t kBounceBytes = 16384;
alignas(16) uint8_t bounce[kBounceBytes];

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

// The smallest offset, so that a block of up to 65520 bytes fits behind it.
FarAddress farAddressOf(const void* at) {
  uint32_t linear = linearAddressOf(at);
  return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0xF)};
}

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
  if (vcpi::active())
    vcpi::callInterrupt(kDosInterrupt, raw);
  else
    namefitCallDos(&raw);
  takeBack(raw, r);
}

bool dpmiHostPresent() {
  RawRegisters r = {kDpmiInstalled, 0, 0, 0, 0, 0, 0, 0, 0};
  callMultiplex(r);
  return r.ax == 0;
}

// Under a virtual-8086 monitor flat real mode is impossible: protected mode of
// our own through VCPI, or a refusal that says what to load.
void chooseUnderMonitor() {
  static constexpr char kDpmiHost[] = "Cannot run under a DPMI host yet: unload it, or use the VCPI of EMM386 or the like\r\n";
  static constexpr char kNoVcpi[] =
      "Cannot run under a virtual-8086 memory manager without VCPI: load a DPMI host such as HDPMI32, or remove "
      "NOVCPI\r\n";
  static constexpr char kRefused[] = "The memory manager refused the switch to protected mode (VCPI)\r\n";
  if (dpmiHostPresent()) refuseToRun(kDpmiHost, sizeof kDpmiHost - 1);
  if (!vcpi::present()) refuseToRun(kNoVcpi, sizeof kNoVcpi - 1);
  if (!vcpi::enter()) refuseToRun(kRefused, sizeof kRefused - 1);
  machine.breakHandler = vcpi::breakHandler();
}

bool reachable(const void* at, uint32_t bytes) { return linearAddressOf(at) + bytes <= kFirstMebibyte; }

}  // namespace

uint32_t linearAddressOf(const void* at) {
  return (static_cast<uint32_t>(namefitCodeSegment) << 4) + reinterpret_cast<uint32_t>(at);
}

uint8_t* pointerAt(uint32_t linear) {
  return reinterpret_cast<uint8_t*>(linear - (static_cast<uint32_t>(namefitCodeSegment) << 4));
}

void setUpMachine() {
  machine = {callDos,
             reachable,
             bounce,
             kBounceBytes,
             farAddressOfCode(namefitBreakHandler),
             farAddressOfCode(namefitCriticalHandler)};
  if (namefitUnderMonitor) chooseUnderMonitor();
}

void callMultiplex(RawRegisters& registers) {
  if (vcpi::active())
    vcpi::callInterrupt(kMultiplexInterrupt, registers);
  else
    namefitCallMultiplex(&registers);
}

void callXms(uint32_t entry, RawRegisters& registers) {
  if (vcpi::active()) return vcpi::callFar(entry, registers);
  namefitXmsEntry = entry;
  namefitCallXms(&registers);
}

uint32_t mapExtendedMemory(uint32_t physical, uint32_t bytes) {
  return vcpi::active() ? vcpi::mapExtendedMemory(physical, bytes) : physical;
}

}  // namespace platform::dos
