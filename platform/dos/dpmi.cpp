// The DPMI client behind dpmi.h: every call out to real mode is int 31h 0300h
// or 0301h with a register record of the host's layout, on a real-mode stack
// of our own in conventional memory; the heap's block is int 31h 0501h.
#include "platform/dos/dpmi.h"

#include "platform/dos/dos.h"

extern "C" {
/// 1: a 16-bit client, 2: a 32-bit client, 0: none (set by dpmi.S).
extern uint16_t namefitDpmiClient;
/// Set by the real-mode int 23h handler of a client.
extern volatile uint8_t namefitClientBreak;
extern uint16_t namefitCodeSegment;
/// Int 31h with the six registers of a HostRegisters record; returns the carry.
uint32_t namefitCallHost(void* registers);
[[noreturn]] void namefitEndClient(uint32_t status);
}

namespace platform::dos::dpmi {
namespace {

/// What the host's int 31h takes and gives back (dpmi.S loads and stores it).
struct HostRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi;
};

/// The host's record of a simulated real-mode call.
struct RealModeCall {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
static_assert(__builtin_offsetof(RealModeCall, ss) == 0x30, "the host reads 32h bytes");

/// The host's answer to 0500h: the largest free block first.
struct FreeMemoryInformation {
  uint32_t largestBlock;
  uint32_t rest[11];
};

constexpr uint16_t kSimulateInterrupt = 0x0300, kCallFar = 0x0301;
constexpr uint16_t kFreeMemoryInformation = 0x0500, kAllocate = 0x0501, kFree = 0x0502;
constexpr uint16_t kInterruptsOn = 0x0202;
constexpr uint16_t kRealModeStackBytes = 1024;

alignas(16) uint8_t realModeStack[kRealModeStackBytes];

struct HostMemory {
  uint32_t handle;  ///< SI:DI of 0501h
  bool held;
};
HostMemory memory = {};

bool host(HostRegisters& r) { return namefitCallHost(&r) == 0; }

uint32_t offsetOf(const void* at) { return reinterpret_cast<uint32_t>(at); }

RealModeCall recordOf(const RawRegisters& raw) {
  RealModeCall c = {};
  c.eax = raw.ax;
  c.ebx = raw.bx;
  c.ecx = raw.cx;
  c.edx = raw.dx;
  c.esi = raw.si;
  c.edi = raw.di;
  c.ds = raw.ds;
  c.es = raw.es;
  c.flags = kInterruptsOn;
  c.ss = namefitCodeSegment;
  c.sp = static_cast<uint16_t>(offsetOf(realModeStack + kRealModeStackBytes));
  return c;
}

void takeBack(const RealModeCall& c, RawRegisters& raw) {
  raw.ax = static_cast<uint16_t>(c.eax);
  raw.bx = static_cast<uint16_t>(c.ebx);
  raw.cx = static_cast<uint16_t>(c.ecx);
  raw.dx = static_cast<uint16_t>(c.edx);
  raw.si = static_cast<uint16_t>(c.esi);
  raw.di = static_cast<uint16_t>(c.edi);
  raw.ds = c.ds;
  raw.es = c.es;
  raw.flags = c.flags;
}

// The host refuses a simulated call only when it cannot give a real-mode
// stack or the record is bad: neither can happen with ours, so a refusal is
// reported as the call's own failure (carry set).
void simulate(uint16_t function, uint8_t number, RealModeCall& c) {
  HostRegisters r = {function, number, 0, 0, 0, offsetOf(&c)};
  if (!host(r)) c.flags |= 1;
  // A Ctrl-C that DOS gave our real-mode handler during the call.
  if (namefitClientBreak) {
    namefitClientBreak = 0;
    namefitOnBreak();
  }
}

}  // namespace

bool active() { return namefitDpmiClient != 0; }

void callInterrupt(uint8_t number, RawRegisters& registers) {
  RealModeCall c = recordOf(registers);
  simulate(kSimulateInterrupt, number, c);
  takeBack(c, registers);
}

void callFar(uint32_t entry, RawRegisters& registers) {
  RealModeCall c = recordOf(registers);
  c.cs = static_cast<uint16_t>(entry >> 16);
  c.ip = static_cast<uint16_t>(entry);
  simulate(kCallFar, 0, c);
  takeBack(c, registers);
}

bool reserveMemory(uint32_t most, uint8_t*& base, uint32_t& capacity) {
  FreeMemoryInformation information = {};
  HostRegisters r = {kFreeMemoryInformation, 0, 0, 0, 0, offsetOf(&information)};
  if (!host(r)) return false;
  uint32_t bytes = information.largestBlock < most ? information.largestBlock : most;
  if (bytes == 0) return false;
  r = {kAllocate, bytes >> 16, bytes & 0xFFFF, 0, 0, 0};
  if (!host(r)) return false;
  memory.handle = (r.esi & 0xFFFF) << 16 | (r.edi & 0xFFFF);
  memory.held = true;
  base = pointerAt((r.ebx & 0xFFFF) << 16 | (r.ecx & 0xFFFF));
  capacity = bytes;
  return true;
}

void releaseMemory() {
  if (!memory.held) return;
  HostRegisters r = {kFree, 0, 0, 0, memory.handle >> 16, memory.handle & 0xFFFF};
  host(r);
  memory.held = false;
}

void end(uint8_t status) { namefitEndClient(status); }

}  // namespace platform::dos::dpmi
